#include "engine/ImageCompressor.h"

#include "support/AllocationProbe.h"
#include "support/HostileImages.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::imageio::test;
namespace AllocationProbe = velmora::test::AllocationProbe;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::size_t MB = std::size_t(1) << 20;

CompressionOptions options(OutputFormat format, MaxDimensions limit = MaxDimensions::original)
{
    return CompressionOptions {CompressionPreset::balanced, format, limit, true};
}

ImageCompressor::Result compress(
    const Bytes &bytes, const CompressionOptions &o, const imageio::DecodeLimits &limits = {})
{
    return ImageCompressor::compress(std::span<const std::uint8_t>(bytes), o, limits);
}

// Allocations above a size fail while it lives.
struct FailingAllocations
{
    explicit FailingAllocations(std::size_t above) { AllocationProbe::failAbove(above); }
    ~FailingAllocations() { AllocationProbe::failAbove(0); }
};

} // namespace

// The decode and the encoder's copies are weighed together from the header: an image that would
// not fit is refused as too large before a byte of it is decoded, whatever the output.
TEST(ImageCompressorMemory, WhatWouldExceedTheBudgetIsRefusedBeforeDecoding)
{
    // A flat 2000 x 2000 16-bit RGBA PNG: 32 MB decoded, in a file of 40 KB.
    const Bytes png = HostileImages::flatPNG(2000, 2000, 4, 16);
    for (const OutputFormat format : OutputFormat::allCases()) {
        SCOPED_TRACE(std::string(format.rawValue()));
        AllocationProbe::reset();
        const auto refused = compress(png, options(format), {.maxDecodeBytes = std::int64_t(40 * MB)});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), CompressionError::tooLarge);
        EXPECT_LT(AllocationProbe::largest(), MB);
        EXPECT_TRUE(compress(png, options(format), {.maxDecodeBytes = std::int64_t(512 * MB)}));
    }
    // The decode alone beyond the budget, scaled or not.
    for (const MaxDimensions limit : {MaxDimensions::original, MaxDimensions::width1280}) {
        const auto refused =
            compress(png, options(OutputFormat::png, limit), {.maxDecodeBytes = std::int64_t(16 * MB)});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), CompressionError::tooLarge);
    }
}

// Beyond the size limits is too large as well; a damaged or cut file stays unreadable.
TEST(ImageCompressorMemory, TooLargeIsAnErrorOfItsOwn)
{
    const struct
    {
        const char *name;
        Bytes bytes;
        CompressionError error;
    } cases[] = {
        {"PNG wider than 65535", pngWithHeader(70000, 10), CompressionError::tooLarge},
        {"PNG of 400 megapixels", pngWithHeader(20000, 20000), CompressionError::tooLarge},
        {"TIFF of 400 megapixels", HostileImages::tiffClaiming(20000, 20000, 1, 8, 16),
            CompressionError::tooLarge},
        {"PNG whose image data cannot fill its rows", pngWithHeader(4000, 4000),
            CompressionError::unreadable},
        {"TIFF whose strip is cut short", HostileImages::tiffClaiming(800, 800, 3, 8, 50),
            CompressionError::unreadable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = compress(c.bytes, options(OutputFormat::keepOriginal));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
    }
}

// WebP holds at most 16383 pixels a side; what it cannot hold is not decoded first.
TEST(ImageCompressorMemory, WhatWebPCannotHoldIsNotDecoded)
{
    const Bytes png = HostileImages::flatPNG(20000, 100, 3, 8); // 6 MB decoded
    AllocationProbe::reset();
    const auto refused = compress(png, options(OutputFormat::webp));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), CompressionError::encodingFailed);
    EXPECT_LT(AllocationProbe::largest(), MB);
    const auto scaled = compress(png, options(OutputFormat::webp, MaxDimensions::width1920));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->pixelWidth, 1920);
}

// Under a memory limit an allocation fails; the engine answers with an error kind, never an
// exception (which would end velmora-compress, or the file processor's worker).
TEST(ImageCompressorMemory, RunningOutOfMemoryIsAnErrorKindNotAnException)
{
    const imageio::Image photo = makeImage(
        1200, 900, 3, 8, [](int x, int y, int c) { return (x * 3 + y * 7 + c * 40 + x * y % 17) % 256; });
    const Bytes png = encodePNG(photo); // 3.2 MB decoded
    for (const OutputFormat format : OutputFormat::allCases()) {
        SCOPED_TRACE(std::string(format.rawValue()));
        ImageCompressor::Result result = std::unexpected(CompressionError::unreadable);
        {
            // The decode fits; whatever an encoder then fails to get ends as an error kind.
            FailingAllocations limit(4 * MB);
            EXPECT_NO_THROW(result = compress(png, options(format)));
        }
        {
            FailingAllocations limit(64 * 1024);
            EXPECT_NO_THROW(result = compress(png, options(format)));
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), CompressionError::unreadable);
    }

    // Grey with alpha into WebP: the decode (2 bytes a pixel) fits, the RGBA raster libwebp is
    // handed (4 bytes a pixel) does not.
    const Bytes greyAlpha =
        encodePNG(makeImage(1200, 900, 2, 8, [](int x, int y, int c) { return c ? 200 : (x + y) % 256; }));
    ImageCompressor::Result result = std::unexpected(CompressionError::unreadable);
    {
        FailingAllocations limit(4 * MB);
        EXPECT_NO_THROW(result = compress(greyAlpha, options(OutputFormat::webp)));
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CompressionError::encodingFailed);
}
