/*
 * Finds the mount point a path lies under by scanning /proc/self/mountinfo, and holds a separate
 * descriptor on that file for the object's lifetime. The two do not meet: mountPointOf is static
 * and opens the file afresh on each call, leaving m_fd alone.
 */
#include "platform/fs/MountTable.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace velmora::fs {

namespace {

constexpr const char *mountInfo = "/proc/self/mountinfo";

// A mount point from /proc/self/mountinfo has spaces, tabs, newlines and backslashes as \ooo.
std::string unescapedMountPath(std::string_view field)
{
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The size test keeps all three digits inside the field. Example: \040 gives 0 * 64 + 4 *
        // 8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            path += static_cast<char>(
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

bool isInside(std::string_view path, std::string_view folder)
{
    // "/" already ends in the slash that the test below expects after the folder's name.
    if (folder == "/")
        return path.starts_with('/');
    // The next character must be a slash, so "/mnt/database" is not inside "/mnt/data".
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

MountTable::MountTable()
    : m_fd(::open(mountInfo, O_RDONLY | O_CLOEXEC))
{ }

MountTable::~MountTable()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string MountTable::mountPointOf(const std::string &path)
{
    std::unique_ptr<FILE, int (*)(FILE *)> mounts(std::fopen(mountInfo, "re"), std::fclose);
    std::string best = "/";
    if (!mounts)
        return best;
    // getline allocates and grows this one buffer across the loop, hence the single free
    // afterwards.
    char *line = nullptr;
    std::size_t capacity = 0;
    while (::getline(&line, &capacity, mounts.get()) > 0) {
        // mount-id parent-id major:minor root mount-point options ...
        std::string_view rest = line;
        for (int field = 0; field < 4; ++field) {
            const std::size_t space = rest.find(' ');
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        const std::string mountPoint = unescapedMountPath(rest.substr(0, rest.find(' ')));
        // Longest match wins, whatever the order of lines; a line with too few fields gives an
        // empty mount point and is skipped.
        if (!mountPoint.empty() && mountPoint.size() > best.size() && isInside(path, mountPoint))
            best = mountPoint;
    }
    std::free(line);
    return best;
}

} // namespace velmora::fs
