#include "platform/imageio/DecodeLimits.h"

#include <algorithm>
#include <unistd.h>

namespace velmora::imageio {

std::int64_t DecodeLimits::defaultMaxDecodeBytes()
{
    constexpr std::int64_t cap = std::int64_t(2) << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return cap;
    return std::min(cap, std::int64_t(pages) / 4 * pageSize);
}

} // namespace velmora::imageio
