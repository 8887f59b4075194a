/*
 * Checks resampled pixels against properties that need no stored reference image: flat colour
 * stays exact, an edge keeps its place, the number of processors leaves no trace, and an unchanged
 * size gives back the same bytes. The inputs come from formulas over x, y and channel, so a
 * failure repeats exactly.
 */
#include "support/ImageFixtures.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/imageio/LanczosResampler.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::imageio;
using namespace velmora::imageio::test;

TEST(LanczosResampler, KeepsFlatAreasFlatInEveryLayout)
{
    for (int channels = 1; channels <= 4; ++channels) {
        // The channels hold 40, 90, 140 and 190, so a mix-up between channels shows as well as a
        // drift in level.
        const Image flat = makeImage(97, 61, channels, 8, [](int, int, int c) { return 40 + c * 50; });
        // 97x13 shrinks only the height and 5x61 only the width; 1x1 folds the whole image into
        // one pixel.
        for (auto [w, h] : {std::pair {31, 20}, std::pair {97, 13}, std::pair {5, 61}, std::pair {1, 1}}) {
            const Image out = LanczosResampler::resample(flat, w, h);
            ASSERT_EQ(out.width, w);
            ASSERT_EQ(out.height, h);
            ASSERT_EQ(out.channels, channels);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ(sampleAt(out, x, y, c), unsigned(40 + c * 50))
                            << channels << " " << w << "x" << h;
        }
    }
}

TEST(LanczosResampler, KeepsEdgesInPlaceAndColourWithinAlpha)
{
    // Left half opaque white, right half transparent (premultiplied: all zero).
    const Image edge = makeImage(120, 40, 4, 8, [](int x, int, int) { return x < 60 ? 255 : 0; });
    // Four source columns make one: column 14 covers 56 to 59 and column 15 covers 60 to 63, so
    // the edge at 60 falls exactly between them.
    const Image out = LanczosResampler::resample(edge, 30, 10);
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(sampleAt(out, 5, y, 3), 255u);
        EXPECT_EQ(sampleAt(out, 25, y, 3), 0u);
        for (int x = 0; x < 30; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(sampleAt(out, x, y, c), sampleAt(out, x, y, 3)) << "colour above alpha at " << x;
    }
    // The transition sits at the middle: columns 14 and 15 straddle it symmetrically.
    EXPECT_NEAR(int(sampleAt(out, 14, 0, 3)) + int(sampleAt(out, 15, 0, 3)), 255, 2);
}

TEST(LanczosResampler, BandsDoNotChangeTheResult)
{
    const Image noise =
        makeImage(640, 480, 3, 8, [](int x, int y, int c) { return (x * 7919 + y * 104729 + c * 31) % 251; });
    // One processor gives the reference; 160 rows do not divide evenly by the 7 used next.
    dispatch::setActiveProcessorCountOverride(1);
    const Image serial = LanczosResampler::resample(noise, 213, 160);
    dispatch::setActiveProcessorCountOverride(7);
    const Image banded = LanczosResampler::resample(noise, 213, 160);
    dispatch::setActiveProcessorCountOverride(0);
    EXPECT_EQ(serial.pixels, banded.pixels);
}

TEST(LanczosResampler, SameSizeIsIdentity)
{
    const Image noise =
        makeImage(33, 17, 2, 8, [](int x, int y, int c) { return c == 1 ? 255 : (x * 31 + y * 17) % 256; });
    EXPECT_EQ(LanczosResampler::resample(noise, 33, 17).pixels, noise.pixels);
}
