#pragma once

#include <string>

namespace velmora::fs {

// An open file or folder descriptor, closed when the object goes; move-only. It keeps the path it
// was opened by, for messages and for a test double's record of calls. Calls made through it reach
// the file or folder that was opened, even when something else has taken that path since.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    // Takes ownership of `fd`.
    FileDescriptor(int fd, std::string path);
    ~FileDescriptor();
    FileDescriptor(FileDescriptor &&other) noexcept;
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    // -1 when nothing is open.
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    const std::string &path() const { return m_path; }

private:
    void close();

    int m_fd = -1;
    std::string m_path;
};

} // namespace velmora::fs
