#pragma once

#include "platform/fs/FileTime.h"

#include <cstdint>

namespace velmora::fs {

// What FileSystem::status and statusAt report about an item (stat(2)).
struct FileStatus
{
    std::int64_t size = 0;
    FileTime modificationTime;
    bool isRegularFile = false;
    // Which file it is: the file system's device and the inode on it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    FileTime accessTime;
    // The permission bits with set-user-ID, set-group-ID and sticky (st_mode & 07777).
    std::uint32_t permissions = 0;
    std::uint32_t group = 0;

    // Whether both describe the same file (device and inode) in the same version (size and
    // modification time to the nanosecond). A write changes the modification time; a rename, a
    // new name or an attribute does not.
    bool isSameVersionAs(const FileStatus &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modificationTime == other.modificationTime;
    }
};

} // namespace velmora::fs
