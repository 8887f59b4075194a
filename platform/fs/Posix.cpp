#include "platform/fs/Posix.h"

#include "platform/fs/PathNames.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::fs::posix {

std::error_code errorCode(int error)
{
    return {error, std::system_category()};
}

std::error_code lastError()
{
    return errorCode(errno);
}

Status writeAll(int fd, std::span<const std::uint8_t> data)
{
    const std::uint8_t *next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(lastError());
        }
        if (written == 0)
            return std::unexpected(errorCode(EIO));
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return {};
}

Status syncAndClose(int fd)
{
    // EINVAL: a descriptor that cannot be synced (a pipe, a device); there is nothing to flush.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const std::error_code syncError = synced ? std::error_code() : lastError();
    const bool closed = ::close(fd) == 0 || errno == EINTR; // Linux closes the descriptor even then
    if (!synced)
        return std::unexpected(syncError);
    if (!closed)
        return std::unexpected(lastError());
    return {};
}

Status syncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(lastError());
    return syncAndClose(fd);
}

Status moveNoReplace(int fromFolder, const char *from, int toFolder, const char *to)
{
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(lastError());
    // The file system does not know RENAME_NOREPLACE. link() fails with EEXIST instead of
    // replacing, so the name is claimed atomically; then the old name goes.
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0)
        return std::unexpected(lastError());
    if (::unlinkat(fromFolder, from, 0) != 0) {
        const std::error_code error = lastError();
        ::unlinkat(toFolder, to, 0); // the item keeps its old name, as if nothing had happened
        return std::unexpected(error);
    }
    return {};
}

Status moveNoReplace(const std::string &from, const std::string &to)
{
    return moveNoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

namespace {

bool isFolderAt(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

Status makeFolders(const std::string &path, mode_t mode)
{
    if (path.empty())
        return std::unexpected(errorCode(ENOENT));
    if (::mkdir(path.c_str(), mode) == 0)
        return {};
    if (errno == EEXIST)
        return isFolderAt(path) ? Status() : std::unexpected(errorCode(EEXIST));
    if (errno != ENOENT)
        return std::unexpected(lastError());
    const std::string parent(PathNames::parentFolder(path));
    if (parent == path || parent == ".")
        return std::unexpected(errorCode(ENOENT));
    if (Status made = makeFolders(parent, mode); !made)
        return made;
    if (::mkdir(path.c_str(), mode) == 0)
        return {};
    if (errno == EEXIST && isFolderAt(path)) // made by someone else meanwhile
        return {};
    return std::unexpected(lastError());
}

} // namespace velmora::fs::posix
