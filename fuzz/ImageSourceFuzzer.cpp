// The image source on arbitrary bytes: sniffing, counting, properties, full decode and thumbnail.
// Nothing may crash, hang, read outside the buffer or grow memory without bound; the service's own
// limits keep every decode bounded.
#include "platform/imageio/ImageSource.h"

#include <cstddef>
#include <cstdint>

namespace {

// A memory budget far below libFuzzer's RSS limit (run with -rss_limit_mb=1024): whatever a file
// claims, a decode that allocates beyond what the budget allows shows up as an out-of-memory
// report, and what it lets through decodes well within the time limit under the sanitizers.
velmora::imageio::DecodeLimits fuzzLimits()
{
    velmora::imageio::DecodeLimits limits;
    limits.maxDecodeBytes = std::int64_t(128) << 20;
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace velmora::imageio;
    static const DecodeLimits limits = fuzzLimits();
    const auto source = ImageSource::create({data, size}, limits);
    if (!source)
        return 0;
    (void)source->type();
    (void)source->count();
    if (!source->properties(0))
        return 0;
    (void)source->imageCost(0);
    (void)source->createImage(0);
    (void)source->createThumbnail(0, 256, true);
    return 0;
}
