/*
 * Reads small store files whole and identifies files by device and inode, reporting failures as
 * errno values. readWholeFile() opens first and then inspects the open descriptor, so the checks,
 * the identity and the content all concern the same file even if the path is replaced meanwhile.
 */
#include "core/DataFiles.h"

#include "platform/fs/PathNames.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::DataFiles {

std::expected<QByteArray, int> readWholeFile(const QString &path, FileIdentity *identity)
{
    // O_NONBLOCK so that a FIFO in the file's place cannot stall the open; regular files ignore it.
    const int fd = ::open(fs::PathNames::nativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Saved first because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(error);
    }
    // Set before the type and size checks, so a caller learns the identity even when the content
    // is refused.
    if (identity)
        *identity = {st.st_dev, st.st_ino};
    int error = 0;
    if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (st.st_size > maxReadSize)
        error = EFBIG;
    QByteArray data;
    char buffer[16384];
    while (error == 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        // The file can grow after fstat(), so the limit is checked again against the running
        // total.
        if (data.size() + n > maxReadSize)
            error = EFBIG;
        else
            data.append(buffer, n);
    }
    ::close(fd);
    if (error != 0)
        return std::unexpected(error);
    return data;
}

std::expected<FileIdentity, int> identityOf(const QString &path)
{
    struct stat st;
    if (::stat(fs::PathNames::nativePath(path).c_str(), &st) != 0)
        return std::unexpected(errno);
    return FileIdentity{st.st_dev, st.st_ino};
}

} // namespace velmora::DataFiles
