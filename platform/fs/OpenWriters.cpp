#include "platform/fs/OpenWriters.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::fs::OpenWriters {

namespace {

// Should a writer open the file in the instant the lease is held, the kernel tells the holder the
// lease is being broken with a signal: SIGIO, whose default ends the process. It is asked to send
// SIGURG instead, which is discarded unless someone handles it - so a lease is only taken while
// nobody does.
bool isSIGURGUnhandled()
{
    struct sigaction current
    {
    };
    if (::sigaction(SIGURG, nullptr, &current) != 0)
        return false;
    return (current.sa_flags & SA_SIGINFO) == 0
        && (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN);
}

std::string linkTarget(int folder, const char *name)
{
    char buffer[4096];
    const ssize_t length = ::readlinkat(folder, name, buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

// One "name:\tvalue" line of an fdinfo file, as a number in `base`.
std::optional<unsigned long long> fdinfoField(std::string_view text, std::string_view name, int base)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
            const std::string value(line.substr(name.size() + 1));
            char *rest = nullptr;
            errno = 0;
            const unsigned long long number = std::strtoull(value.c_str(), &rest, base);
            if (errno != 0 || rest == value.c_str())
                return std::nullopt;
            return number;
        }
        at = end + 1;
    }
    return std::nullopt;
}

bool isWriterAt(int fdinfoFolder, const char *fd, ino_t inode)
{
    const int info = ::openat(fdinfoFolder, fd, O_RDONLY | O_CLOEXEC);
    if (info < 0)
        return false;
    char buffer[1024];
    const ssize_t length = ::read(info, buffer, sizeof buffer);
    ::close(info);
    if (length <= 0)
        return false;
    const std::string_view text(buffer, static_cast<std::size_t>(length));
    const auto flags = fdinfoField(text, "flags", 8);
    const auto number = fdinfoField(text, "ino", 10);
    return flags && number && *number == inode && (*flags & O_ACCMODE) != O_RDONLY;
}

struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

} // namespace

std::optional<bool> byLease(int fd)
{
    if (!isSIGURGUnhandled() || ::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return std::nullopt;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    if (errno == EAGAIN)
        return true;
    return std::nullopt; // EACCES: not ours; EINVAL: no leases here
}

bool inProcessTable(int fd)
{
    // The file's path as the kernel spells it in every process's fd links: canonical, and current
    // even when the file was renamed while open.
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    const std::string path = linkTarget(AT_FDCWD, own.c_str());
    struct stat status;
    if (path.empty() || path.front() != '/' || ::fstat(fd, &status) != 0)
        return false;
    const std::string self = std::to_string(::getpid());
    const std::string probe = std::to_string(fd);

    const Dir processes(::opendir("/proc"));
    if (!processes)
        return false;
    while (const dirent *process = ::readdir(processes.get())) {
        const char *pid = process->d_name;
        if (pid[0] < '0' || pid[0] > '9')
            continue;
        const std::string base = std::string("/proc/") + pid;
        const int fds = ::open((base + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fds < 0)
            continue; // gone, or another user's
        const Dir entries(::fdopendir(fds));
        if (!entries) {
            ::close(fds);
            continue;
        }
        int fdinfo = -1;
        while (const dirent *entry = ::readdir(entries.get())) {
            if (entry->d_name[0] == '.' || (self == pid && probe == entry->d_name))
                continue;
            if (linkTarget(fds, entry->d_name) != path)
                continue;
            if (fdinfo < 0)
                fdinfo = ::open((base + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fdinfo >= 0 && isWriterAt(fdinfo, entry->d_name, status.st_ino)) {
                ::close(fdinfo);
                return true;
            }
        }
        if (fdinfo >= 0)
            ::close(fdinfo);
    }
    return false;
}

} // namespace velmora::fs::OpenWriters
