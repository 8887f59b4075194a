#pragma once

#include "platform/fs/FileTime.h"

#include <cstdint>
#include <optional>

namespace velmora::fs {

// What FileSystem::attributes reports about an item (links followed).
struct FileAttributes
{
    std::int64_t size = 0;
    std::optional<FileTime> creationDate; // the birth time, where the file system records one
    FileTime modificationDate;
    FileTime accessDate;
};

} // namespace velmora::fs
