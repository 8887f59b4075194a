#pragma once

#include "platform/fs/FileTime.h"

#include <cstdint>

namespace velmora::fs {

// What FileSystem::status reports about a path (stat(2), links followed).
struct FileStatus
{
    std::int64_t size = 0;
    FileTime modificationTime;
    bool isRegularFile = false;
};

} // namespace velmora::fs
