/*
 * Moving hands the descriptor over and leaves -1 in the source, so its destructor closes nothing
 * and the number is released once.
 */
#include "platform/fs/FileDescriptor.h"

#include <unistd.h>
#include <utility>

namespace velmora::fs {

FileDescriptor::FileDescriptor(int fd, std::string path)
    : m_fd(fd)
    , m_path(std::move(path))
{ }

FileDescriptor::~FileDescriptor()
{
    close();
}

FileDescriptor::FileDescriptor(FileDescriptor &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
{ }

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    // Without this test, self-assignment would close the descriptor and keep -1.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void FileDescriptor::close()
{
    if (m_fd >= 0)
        ::close(m_fd); // Linux releases the descriptor even when close reports an error
    // After this, a repeated call skips ::close.
    m_fd = -1;
}

} // namespace velmora::fs
