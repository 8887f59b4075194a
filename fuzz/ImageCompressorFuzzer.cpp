// The whole engine on arbitrary bytes: identification, completeness, decoding, scaling, metadata and
// every encoder. The last byte picks the options, so one input reaches every output format, preset
// and size limit.
#include "engine/ImageCompressor.h"

#include "platform/imageio/ImageSource.h"

#include <cstddef>
#include <cstdint>

namespace {

// Images the engine accepts can need more memory than libFuzzer allows; their headers are still read
// (and refused or accepted) but only modest sizes are compressed.
constexpr std::int64_t kMaxCompressedPixels = 4LL * 1000 * 1000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace velmora;
    if (size < 2)
        return 0;
    const std::uint8_t selector = data[size - 1];
    const std::span<const std::uint8_t> bytes(data, size - 1);

    if (const auto source = imageio::ImageSource::create(bytes)) {
        const auto properties = source->properties(0);
        if (properties && properties->pixelWidth * properties->pixelHeight > kMaxCompressedPixels)
            return 0;
    }

    CompressionOptions options;
    options.preset = CompressionPreset::allCases()[selector % 3];
    options.outputFormat = OutputFormat::allCases()[(selector / 3) % 4];
    options.maxDimensions = MaxDimensions::allCases()[(selector / 12) % 5];
    options.stripMetadata = (selector / 60) % 2 == 0;
    (void)ImageCompressor::compress(bytes, options);
    return 0;
}
