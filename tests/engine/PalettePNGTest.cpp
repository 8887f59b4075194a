/*
 * Checks when an image may be stored with a palette and what the resulting PNG contains. The first
 * tests pin the rules for each preset: the lowest accepted PSNR and the quantizer's settings. The
 * later ones run the whole encoder on generated rasters, one with few colours that must survive
 * exactly and one of noise that must be declined. The highQuality preset is refused at each of
 * these stages.
 */
#include "engine/PalettePNG.h"

#include "PaletteTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace velmora;
using velmora::testing::decodeWithSpng;
using velmora::testing::pngChunks;
using velmora::testing::Raster;

namespace {

// The mean squared error at which a palette has exactly `decibels` of PSNR.
double errorFor(double decibels) { return 65025.0 / std::pow(10.0, decibels / 10.0); }

// Sets only the error and leaves the other members at their defaults, so the verdict in the
// quality table rests on the error alone.
QuantizedImage lossy(double meanSquaredError)
{
    QuantizedImage image;
    image.meanSquaredError = meanSquaredError;
    return image;
}

// A user-interface screenshot: flat panels, a few text colours, anti-aliased edges (200 colours).
Raster screenshot(std::int64_t w, std::int64_t h)
{
    Raster raster(w, h);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            // Integer division keeps each shade for blocks of 3 by 5 pixels. At 300 by 120, as
            // used below, shades outside the left panel can run only from 25 to 122, so with the
            // two flat colours there are at most 100 colours, well within a 256-entry palette.
            const int shade = int((x / 3 + y / 5) % 200);
            if (x < w / 4)
                raster.set(x, y, 240, 240, 245, 255);
            else if ((x + y) % 17 < 3)
                raster.set(x, y, std::uint8_t(shade), std::uint8_t(255 - shade), 90, 255);
            else
                raster.set(x, y, 255, 255, 255, 255);
        }
    return raster;
}

} // namespace

TEST(PalettePNG, QualityFloorPerPreset)
{
    // A higher error means a lower PSNR: 30.0 dB is an error of 65.025, while 29.9 dB is about
    // 66.54 and falls below the balanced floor. The exact row has an error of 5000 and still
    // passes because its last member is true. NaN compares false with everything, so a test
    // written as "error too large" would let it through; it must be refused.
    const struct
    {
        const char *name;
        CompressionPreset preset;
        QuantizedImage image;
        bool accepted;
    } cases[] = {
        {"balanced at 30.0 dB", CompressionPreset::balanced, lossy(errorFor(30.0)), true},
        {"balanced at 29.9 dB", CompressionPreset::balanced, lossy(errorFor(29.9)), false},
        {"balanced at 45 dB", CompressionPreset::balanced, lossy(errorFor(45.0)), true},
        {"aggressive at 26.0 dB", CompressionPreset::aggressive, lossy(errorFor(26.0)), true},
        {"aggressive at 25.9 dB", CompressionPreset::aggressive, lossy(errorFor(25.9)), false},
        {"aggressive at 29.9 dB", CompressionPreset::aggressive, lossy(errorFor(29.9)), true},
        {"no error", CompressionPreset::balanced, lossy(0.0), true},
        {"exact whatever the error says", CompressionPreset::balanced,
         QuantizedImage{0, 0, {}, {}, 5000.0, true}, true},
        {"error not a number", CompressionPreset::balanced, lossy(std::numeric_limits<double>::quiet_NaN()), false},
        {"highQuality never", CompressionPreset::highQuality, QuantizedImage{0, 0, {}, {}, 0.0, true}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PalettePNG::isAcceptable(c.image, c.preset), c.accepted) << c.name;

    // These compare doubles without a tolerance. The row at exactly 30.0 dB passes only if
    // converting to an error and back does not land slightly below the floor: 65025 / 1000 is
    // 65.025, and that must return 30.0.
    EXPECT_EQ(errorFor(30.0), 65.025);
    EXPECT_EQ(PalettePNG::psnr(65.025), 30.0);
    const auto &floors = PalettePNG::minimumPalettePSNR();
    // Two entries mean that highQuality has no floor at all, in line with its refusal above.
    EXPECT_EQ(floors.size(), 2u);
    EXPECT_EQ(floors.at(CompressionPreset::balanced), 30.0);
    EXPECT_EQ(floors.at(CompressionPreset::aggressive), 26.0);
}

TEST(PalettePNG, QuantizerSettingsPerPreset)
{
    const auto balanced = PalettePNG::quantizerSettings(CompressionPreset::balanced);
    const auto aggressive = PalettePNG::quantizerSettings(CompressionPreset::aggressive);
    ASSERT_TRUE(balanced && aggressive);
    EXPECT_EQ(balanced->maxColors, 256);
    // The f suffix is needed for an exact match: 0.8 as a double differs from 0.8 stored as a
    // float.
    EXPECT_EQ(balanced->dither, 0.8f);
    EXPECT_EQ(aggressive->maxColors, 96);
    EXPECT_EQ(aggressive->dither, 0.6f);
    EXPECT_FALSE(PalettePNG::quantizerSettings(CompressionPreset::highQuality));
}

TEST(PalettePNG, ScreenshotBecomesAnExactIndexedPNGWithoutMetadata)
{
    const Raster raster = screenshot(300, 120);
    const auto png = PalettePNG::encode(raster.data(), raster.width, raster.height, raster.bytesPerRow,
                                        CompressionPreset::balanced, 144.0);
    ASSERT_TRUE(png);
    const auto decoded = decodeWithSpng(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->ihdr.color_type, SPNG_COLOR_TYPE_INDEXED);
    // Source rows are found through bytesPerRow, while decoded rows are packed at 4 * width bytes.
    // The raster is defined as premultiplied and the decoder returns straight alpha; the two can
    // be compared byte for byte because each pixel here is opaque.
    for (std::int64_t y = 0; y < raster.height; ++y)
        ASSERT_TRUE(std::equal(raster.at(0, y), raster.at(0, y) + 4 * raster.width,
                               decoded->rgba.begin() + long(4 * y * raster.width)))
            << "row " << y;
    // Nothing from the source travels: no EXIF, no text, no ICC profile, no time.
    std::set<std::string> types;
    for (const auto &chunk : pngChunks(*png))
        types.insert(chunk.type);
    // The resolution of 144 accounts for pHYs, and the opaque palette for the absence of tRNS. A
    // set ignores order and repeats, so this checks only which types occur.
    EXPECT_EQ(types, (std::set<std::string>{"IHDR", "sRGB", "pHYs", "PLTE", "IDAT", "IEND"}));
}

TEST(PalettePNG, DeclinesWhatItShouldNotTry)
{
    // 200 colours: exact under balanced, beyond the 96 of aggressive (which must then quantize).
    const Raster shot = screenshot(300, 120);
    const auto aggressive = PalettePNG::encode(shot.data(), shot.width, shot.height, shot.bytesPerRow,
                                               CompressionPreset::aggressive, std::nullopt);
    // Both outcomes are allowed, since the quantized result may miss the quality floor and be
    // declined. If a PNG does come back, its palette is at most 96 entries of 3 bytes, or 288
    // bytes.
    if (aggressive) {
        const auto chunks = pngChunks(*aggressive);
        const auto plte = std::find_if(chunks.begin(), chunks.end(), [](const auto &c) { return c.type == "PLTE"; });
        ASSERT_NE(plte, chunks.end());
        EXPECT_LE(plte->data.size(), 3u * 96);
    }
    EXPECT_FALSE(PalettePNG::encode(shot.data(), shot.width, shot.height, shot.bytesPerRow,
                                    CompressionPreset::highQuality, std::nullopt));
    // Uniform noise cannot be held by 256 colours at 30 dB.
    const Raster noise = velmora::testing::noiseRaster(200, 200, 2);
    EXPECT_FALSE(PalettePNG::encode(noise.data(), noise.width, noise.height, noise.bytesPerRow,
                                    CompressionPreset::balanced, std::nullopt));
    // The pointer is valid here; the zero dimensions alone must cause the refusal.
    EXPECT_FALSE(PalettePNG::encode(noise.data(), 0, 0, 0, CompressionPreset::balanced, std::nullopt));
}
