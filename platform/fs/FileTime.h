#pragma once

#include <compare>
#include <cstdint>

namespace velmora::fs {

// A file time stamp exactly as the file system keeps it: seconds since the Unix epoch (UTC) and
// the nanoseconds within that second.
struct FileTime
{
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0; // 0 ... 999,999,999

    friend auto operator<=>(const FileTime &, const FileTime &) = default;
};

} // namespace velmora::fs
