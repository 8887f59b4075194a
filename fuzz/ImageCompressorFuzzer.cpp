// The whole engine on arbitrary bytes: identification, completeness, decoding, scaling, metadata and
// every encoder. The last byte picks the options, so one input reaches every output format, preset
// and size limit.
#include "engine/ImageCompressor.h"

#include <cstddef>
#include <cstdint>

namespace {

// A memory budget far below libFuzzer's RSS limit (run with -rss_limit_mb=1024): the engine weighs
// every image against it before decoding, so anything that allocates beyond it shows up as an
// out-of-memory report. It is also small enough that what it lets through is decoded and encoded
// well within the time limit under the sanitizers, so a timeout means work out of proportion.
velmora::imageio::DecodeLimits fuzzLimits()
{
    velmora::imageio::DecodeLimits limits;
    limits.maxDecodeBytes = std::int64_t(128) << 20;
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace velmora;
    if (size < 2)
        return 0;
    static const imageio::DecodeLimits limits = fuzzLimits();
    const std::uint8_t selector = data[size - 1];
    const std::span<const std::uint8_t> bytes(data, size - 1);

    CompressionOptions options;
    options.preset = CompressionPreset::allCases()[selector % 3];
    options.outputFormat = OutputFormat::allCases()[(selector / 3) % 4];
    options.maxDimensions = MaxDimensions::allCases()[(selector / 12) % 5];
    options.stripMetadata = (selector / 60) % 2 == 0;
    (void)ImageCompressor::compress(bytes, options, limits);
    return 0;
}
