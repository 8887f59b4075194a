#include "platform/imageio/DecodeLimits.h"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace velmora::imageio {

std::int64_t DecodeLimits::defaultMaxDecodeBytes()
{
    std::int64_t budget = std::int64_t(2) << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        budget = std::min(budget, std::int64_t(pages) / 4 * pageSize);
    // Under a limit on the address space (ulimit -v), which thread stacks, libraries and malloc's
    // arenas count against too, the codecs' own allocations fail where some of them cannot fail
    // softly (x265 throws through libheif, libnuma exits): images get a quarter of it as well.
    struct rlimit space {};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        budget = std::min(budget, std::int64_t(space.rlim_cur / 4));
    return budget;
}

} // namespace velmora::imageio
