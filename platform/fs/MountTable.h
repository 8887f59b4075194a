#pragma once

#include <string>

namespace velmora::fs {

// The mount table of this process's mount namespace (/proc/self/mountinfo): where file systems
// are mounted, and a descriptor that tells when that changes.
class MountTable
{
public:
    // Opens the table for change notification; isOpen() is false where /proc is missing.
    MountTable();
    ~MountTable();
    MountTable(const MountTable &) = delete;
    MountTable &operator=(const MountTable &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // poll() reports POLLPRI (with POLLERR) on it once for every change of the table since the
    // last poll that reported one; -1 while closed.
    int fd() const { return m_fd; }

    // The deepest mount point containing `path` (absolute, links resolved), or "/" when unknown.
    static std::string mountPointOf(const std::string &path);

private:
    int m_fd = -1;
};

} // namespace velmora::fs
