#include "app/DataFolderLock.h"

#include "platform/fs/PathNames.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

std::error_code lastError()
{
    return std::error_code(errno, std::system_category());
}

// The process id a lock file holds ("1234\n"); 0 when it holds none.
pid_t readOwner(int fd)
{
    char text[32] = {};
    const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
    pid_t owner = 0;
    if (length > 0)
        std::from_chars(text, text + length, owner);
    return owner > 0 ? owner : 0;
}

} // namespace

DataFolderLock::DataFolderLock(const QString &folder, fs::FileSystem &fileSystem)
{
    const std::string native = fs::PathNames::nativePath(folder);
    if (fs::Status made = fileSystem.createPrivateFolder(native); !made) {
        m_error = made.error();
        return;
    }
    const std::string path = fs::PathNames::joined(native, fileName);
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_error = lastError();
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            m_status = Status::heldElsewhere;
            m_owner = readOwner(m_fd);
        } else {
            m_error = lastError();
        }
        ::close(std::exchange(m_fd, -1));
        return;
    }
    m_status = Status::held;
    // Ours alone whatever the umask made of it; the process id is a courtesy, so a full disk that
    // refuses it changes nothing.
    (void)::fchmod(m_fd, 0600);
    const std::string id = std::to_string(::getpid()) + "\n";
    if (::ftruncate(m_fd, 0) == 0)
        (void)::pwrite(m_fd, id.data(), id.size(), 0);
}

DataFolderLock::~DataFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace velmora
