#include "engine/ColorQuantizer.h"
#include "engine/ColorQuantizerInternals.h"

#include "PaletteTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace velmora;
using namespace velmora::ColorQuantizer;
using velmora::testing::ProcessorCount;
using velmora::testing::Raster;
using Color = QuantizedImage::Color;

namespace {

Color pixelColor(const Raster &raster, std::int64_t x, std::int64_t y)
{
    const std::uint8_t *p = raster.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

Color colorAt(const QuantizedImage &image, std::int64_t x, std::int64_t y)
{
    return image.palette.at(image.indices.at(std::size_t(y * image.width + x)));
}

// A pixel's four bytes as the raster holds them.
std::uint32_t pixelValue(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    const std::uint8_t bytes[4] = {r, g, b, a};
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Index of the nearest colour of palette[begin, end), the earliest on ties.
int bruteForceNearest(const std::vector<Float4> &palette, std::size_t begin, const Float4 &q)
{
    int best = -1;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (std::size_t i = begin; i < palette.size(); ++i) {
        float d = 0;
        for (int c = 0; c < 4; ++c)
            d += (q[c] - palette[i][c]) * (q[c] - palette[i][c]);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

} // namespace

TEST(ColorQuantizer, ExactRouteUpToMaxColorsDistinctValues)
{
    const struct
    {
        int distinct;
        int maxColors;
        bool exact;
    } cases[] = {{256, 256, true}, {257, 256, false}, {96, 96, true}, {97, 96, false}, {2, 1, true}, {3, 1, false}};
    for (const auto &c : cases) {
        // Padded rows: the padding must never count as a colour.
        Raster raster(40, 9, 12);
        for (std::int64_t i = 0; i < raster.width * raster.height; ++i) {
            const int v = int(i) < c.distinct ? int(i) : 0;
            raster.set(i % raster.width, i / raster.width, std::uint8_t(v), std::uint8_t((v >> 8) * 40), 7, 255);
        }
        const QuantizedImage image =
            quantize(raster.data(), raster.width, raster.height, raster.bytesPerRow, c.maxColors, 0.8f);
        SCOPED_TRACE(c.distinct);
        EXPECT_EQ(image.isExact, c.exact);
        ASSERT_EQ(image.indices.size(), std::size_t(raster.width * raster.height));
        EXPECT_LE(image.palette.size(), std::size_t(std::max(c.maxColors, 2)));
        if (c.exact) {
            EXPECT_EQ(image.meanSquaredError, 0);
            EXPECT_EQ(image.palette.size(), std::size_t(c.distinct));
            for (std::int64_t y = 0; y < raster.height; ++y)
                for (std::int64_t x = 0; x < raster.width; ++x)
                    ASSERT_EQ(colorAt(image, x, y), pixelColor(raster, x, y)) << x << "," << y;
        } else {
            EXPECT_GT(image.meanSquaredError, 0);
        }
    }
}

TEST(ColorQuantizer, ExactPaletteListsLowAlphaFirstThenFirstAppearance)
{
    Raster raster(6, 1);
    raster.set(0, 0, 200, 0, 0, 255); // opaque red
    raster.set(1, 0, 50, 0, 0, 128);  // translucent, premultiplied
    raster.set(2, 0, 0, 0, 0, 0);     // clear
    raster.set(3, 0, 0, 200, 0, 255); // opaque green
    raster.set(4, 0, 0, 20, 0, 64);   // translucent
    raster.set(5, 0, 200, 0, 0, 255); // red again
    const QuantizedImage image = quantize(raster.data(), 6, 1, raster.bytesPerRow, 256, 0.8f);
    ASSERT_TRUE(image.isExact);
    const std::vector<Color> expected{{0, 0, 0, 0}, {0, 80, 0, 64}, {100, 0, 0, 128}, {200, 0, 0, 255}, {0, 200, 0, 255}};
    EXPECT_EQ(image.palette, expected);
    EXPECT_EQ(image.indices, (std::vector<std::uint8_t>{3, 2, 0, 4, 1, 3}));
}

TEST(ColorQuantizer, FullyTransparentImageIsOneClearColour)
{
    Raster raster(17, 5);
    for (std::int64_t y = 0; y < 5; ++y)
        for (std::int64_t x = 0; x < 17; ++x)
            raster.set(x, y, 0, 0, 0, 0);
    const QuantizedImage image = quantize(raster.data(), 17, 5, raster.bytesPerRow, 256, 0.8f);
    EXPECT_TRUE(image.isExact);
    EXPECT_EQ(image.palette, (std::vector<Color>{Color{0, 0, 0, 0}}));
    EXPECT_TRUE(std::all_of(image.indices.begin(), image.indices.end(), [](auto i) { return i == 0; }));
}

TEST(ColorQuantizer, TransparentPixelsGetTheClearSlotZero)
{
    // Left third clear, a band of partial alpha, the rest a many-coloured opaque ramp.
    Raster raster(120, 130);
    const Raster photo = velmora::testing::photoRaster(120, 130, 7);
    for (std::int64_t y = 0; y < raster.height; ++y)
        for (std::int64_t x = 0; x < raster.width; ++x) {
            const std::uint8_t *p = photo.at(x, y);
            if (x < 40)
                raster.set(x, y, 0, 0, 0, 0);
            else if (x < 50)
                raster.set(x, y, p[0] / 2, p[1] / 2, p[2] / 2, 128);
            else
                raster.set(x, y, p[0], p[1], p[2], 255);
        }
    const QuantizedImage image = quantize(raster.data(), raster.width, raster.height, raster.bytesPerRow, 16, 1.0f);
    ASSERT_FALSE(image.isExact);
    ASSERT_LE(image.palette.size(), 16u);
    EXPECT_EQ(image.palette.front(), (Color{0, 0, 0, 0}));
    EXPECT_EQ(image.palette.back().a, 255);
    EXPECT_TRUE(std::is_sorted(image.palette.begin(), image.palette.end(),
                               [](const Color &a, const Color &b) { return a.a < b.a; }));
    for (std::int64_t y = 0; y < raster.height; ++y)
        for (std::int64_t x = 0; x < 40; ++x)
            ASSERT_EQ(image.indices[std::size_t(y * raster.width + x)], 0) << x << "," << y;
    // Opaque pixels never map to the clear or translucent colours.
    for (std::int64_t y = 0; y < raster.height; ++y)
        for (std::int64_t x = 50; x < raster.width; ++x)
            ASSERT_EQ(colorAt(image, x, y).a, 255);
}

TEST(ColorQuantizer, OpaqueImageGetsOnlyOpaqueColours)
{
    const Raster raster = velmora::testing::photoRaster(200, 150, 3);
    for (const int maxColors : {1, 2, 40, 256, 1000}) {
        const QuantizedImage image =
            quantize(raster.data(), raster.width, raster.height, raster.bytesPerRow, maxColors, 0.8f);
        SCOPED_TRACE(maxColors);
        EXPECT_FALSE(image.isExact);
        EXPECT_GE(image.palette.size(), 2u);
        EXPECT_LE(image.palette.size(), std::size_t(std::clamp(maxColors, 2, 256)));
        EXPECT_TRUE(std::all_of(image.palette.begin(), image.palette.end(), [](const Color &c) { return c.a == 255; }));
        const auto maxIndex = *std::max_element(image.indices.begin(), image.indices.end());
        EXPECT_LT(maxIndex, image.palette.size());
    }
}

TEST(ColorQuantizer, AlphaSnapsToOpaqueAndClearOnlyInImagesWithAlpha)
{
    // Two histogram buckets whose means are alpha 251 and alpha 3 (four distinct pixel values,
    // so no exact palette at two colours).
    Raster raster(8, 8);
    for (std::int64_t y = 0; y < 8; ++y)
        for (std::int64_t x = 0; x < 8; ++x) {
            if (y < 4)
                raster.set(x, y, 100, 100, 100, x % 2 ? 250 : 252);
            else
                raster.set(x, y, 1, 1, 1, x % 2 ? 2 : 4);
        }
    const QuantizedImage image = quantize(raster.data(), 8, 8, raster.bytesPerRow, 2, 0.0f);
    ASSERT_FALSE(image.isExact);
    EXPECT_EQ(image.palette, (std::vector<Color>{{0, 0, 0, 0}, {100, 100, 100, 255}}));
    EXPECT_EQ(image.indices[0], 1);
    EXPECT_EQ(image.indices[63], 0);
    EXPECT_DOUBLE_EQ(image.meanSquaredError, (16.0 + 12.0) / 2 / 3);

    // The same refined colours in an image without alpha are only rounded.
    const std::vector<Float4> refined{{100, 100, 100, 251}, {1, 1, 1, 3}};
    EXPECT_EQ(finalPalette(refined, 2, false, false, false), (std::vector<Float4>{{1, 1, 1, 3}, {100, 100, 100, 251}}));
}

TEST(ColorQuantizer, FewEntriesGetThreeRefinementPasses)
{
    // A red ramp whose k-means means keep moving: median cut gives 86.4, 137.6 and 244; one pass
    // 82.4, 129.5; two 74.8, 121.2; three 64.3, 115.3; four would give 43.4, 110.6.
    const int reds[] = {16, 80, 92, 96, 100, 108, 116, 128, 140, 244};
    const int counts[] = {4, 3, 3, 2, 5, 5, 3, 1, 4, 5};
    Raster raster(35, 1);
    std::int64_t x = 0;
    for (int i = 0; i < 10; ++i)
        for (int n = 0; n < counts[i]; ++n)
            raster.set(x++, 0, std::uint8_t(reds[i]), 0, 0, 255);
    const QuantizedImage image = quantize(raster.data(), 35, 1, raster.bytesPerRow, 3, 0.0f);
    EXPECT_EQ(image.palette, (std::vector<Color>{{64, 0, 0, 255}, {115, 0, 0, 255}, {244, 0, 0, 255}}));
}

TEST(ColorQuantizer, FinalPaletteRoundsSnapsAndReservesSlots)
{
    const struct
    {
        const char *name;
        std::vector<Float4> refined;
        int maxColors;
        bool hasAlpha, transparent, opaque;
        std::vector<Float4> expected;
    } cases[] = {
        {"ties to even, clamped", {{10.5f, 11.5f, -3, 255}, {260, 0.49f, 7.5f, 255}}, 4, false, false, false,
         {{10, 12, 0, 255}, {255, 0, 8, 255}}},
        {"duplicates after snapping", {{5, 5, 5, 252}, {5, 5, 5, 254.4f}, {2, 2, 2, 4}, {0, 0, 0, 1}}, 8, true, false,
         false, {{0, 0, 0, 0}, {5, 5, 5, 255}}},
        {"stable among equal alpha", {{30, 0, 0, 255}, {9, 0, 0, 100}, {10, 0, 0, 255}}, 8, true, false, false,
         {{9, 0, 0, 100}, {30, 0, 0, 255}, {10, 0, 0, 255}}},
        {"clear slot inserted", {{10, 10, 10, 255}, {20, 20, 20, 255}}, 3, true, true, true,
         {{0, 0, 0, 0}, {10, 10, 10, 255}, {20, 20, 20, 255}}},
        {"clear slot overwrites a full palette", {{10, 10, 10, 255}, {20, 20, 20, 255}}, 2, true, true, true,
         {{0, 0, 0, 0}, {20, 20, 20, 255}}},
        {"clear slot already there", {{0, 0, 0, 2}, {20, 20, 20, 255}}, 2, true, true, true,
         {{0, 0, 0, 0}, {20, 20, 20, 255}}},
        {"opaque slot", {{10, 10, 10, 100}, {20, 20, 20, 200}}, 4, true, false, true,
         {{10, 10, 10, 100}, {20, 20, 20, 255}}},
        {"no opaque pixels, no opaque slot", {{10, 10, 10, 100}, {20, 20, 20, 200}}, 4, true, false, false,
         {{10, 10, 10, 100}, {20, 20, 20, 200}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(finalPalette(c.refined, c.maxColors, c.hasAlpha, c.transparent, c.opaque), c.expected) << c.name;
}

TEST(ColorQuantizer, FinalPaletteTakesAPixelValueThatHoldsMostOfItsSlot)
{
    const std::vector<Float4> refined{{253.9f, 253.9f, 253.9f, 255}, {20.4f, 20.4f, 20.4f, 250.6f}};
    const std::uint32_t white = pixelValue(255, 255, 255, 255);
    const std::uint32_t translucent = pixelValue(21, 21, 21, 251);
    const struct
    {
        const char *name;
        std::vector<SlotMajority> majorities;
        std::vector<Float4> expected;
    } cases[] = {
        {"no majorities: rounded means", {}, {{254, 254, 254, 255}, {20, 20, 20, 255}}},
        {"more than half: the pixel value itself, alpha as it is",
         {{10, white, 6}, {4, translucent, 2.5f}}, {{21, 21, 21, 251}, {255, 255, 255, 255}}},
        {"half is not most", {{10, white, 5}, {4, translucent, 2}}, {{254, 254, 254, 255}, {20, 20, 20, 255}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(finalPalette(refined, 4, true, false, true, c.majorities), c.expected) << c.name;
}

TEST(ColorQuantizer, HistogramEntriesNameTheValueFlatRunsVoteFor)
{
    // One bucket (6 bits per channel) holds 100 and 101: a run of eight 100s, then 100 and 101 in
    // turn, which are not flat and cast no votes. Another holds 10 and 11 in turn only.
    Raster raster(16, 2);
    for (std::int64_t x = 0; x < 16; ++x) {
        const std::uint8_t v = std::uint8_t(x < 8 || x % 2 == 0 ? 100 : 101);
        raster.set(x, 0, v, v, v, 255);
        const std::uint8_t w = std::uint8_t(10 + x % 2);
        raster.set(x, 1, w, w, w, 255);
    }
    for (const bool hasAlpha : {false, true}) {
        const auto entries = histogramEntries(raster.data(), 16, 2, raster.bytesPerRow, hasAlpha);
        ASSERT_EQ(entries.size(), 2u) << hasAlpha;
        EXPECT_EQ(entries[0].weight, 16);
        EXPECT_EQ(entries[0].majorityWeight, 0) << "no run of one value";
        EXPECT_EQ(entries[1].weight, 16);
        EXPECT_EQ(entries[1].majority, pixelValue(100, 100, 100, 255));
        EXPECT_EQ(entries[1].majorityWeight, 8);
    }
}

TEST(ColorQuantizer, DominantFlatColourStaysExactAmongManyColours)
{
    // A screenshot of more than 256 colours: a gradient banner, then a white page whose text
    // lines have light anti-aliasing (252) between the glyphs. 252 and 255 share a histogram
    // bucket whose mean, 254.45, rounds to 254: the page must still be pure white, on one core and
    // on all.
    Raster raster(320, 480);
    for (std::int64_t y = 0; y < raster.height; ++y)
        for (std::int64_t x = 0; x < raster.width; ++x) {
            if (y < 64) {
                raster.set(x, y, std::uint8_t(x * 255 / 319), std::uint8_t(y * 4), 128, 255);
            } else if ((y / 16) % 2 == 1) {
                const int phase = int(x % 7);
                if (phase < 3)
                    raster.set(x, y, 40, 40, 60, 255);
                else if (phase == 3 || phase == 6)
                    raster.set(x, y, 252, 252, 252, 255);
                else
                    raster.set(x, y, 255, 255, 255, 255);
            } else {
                raster.set(x, y, 255, 255, 255, 255);
            }
        }
    const Color white{255, 255, 255, 255};
    for (const int processors : {1, 0}) { // 0: every active processor
        ProcessorCount count(processors);
        const QuantizedImage image =
            quantize(raster.data(), raster.width, raster.height, raster.bytesPerRow, 256, 0.8f);
        SCOPED_TRACE(processors);
        ASSERT_FALSE(image.isExact);
        EXPECT_NE(std::find(image.palette.begin(), image.palette.end(), white), image.palette.end());
        std::size_t page = 0, kept = 0;
        for (std::int64_t y = 64; y < raster.height; ++y)
            for (std::int64_t x = 0; x < raster.width; ++x) {
                if ((y / 16) % 2 == 1)
                    continue;
                ++page;
                kept += colorAt(image, x, y) == white;
            }
        EXPECT_EQ(kept, page);
    }
}

TEST(ColorQuantizer, MedianCutSplitsTheWidestBoxAtItsMean)
{
    const auto entry = [](float r, float g, float weight) { return Entry{{r, g, 0, 255}, weight}; };
    const struct
    {
        const char *name;
        std::vector<Entry> entries;
        int maxColors;
        std::vector<Float4> expected;
    } cases[] = {
        {"nothing past the mean before the last: split before the last",
         {entry(0, 0, 1), entry(1, 0, 1), entry(2, 0, 1), entry(10, 0, 1)}, 2, {{1, 0, 0, 255}, {10, 0, 0, 255}}},
        {"weighted mean", {entry(0, 0, 10), entry(10, 0, 1), entry(20, 0, 1)}, 2, {{0, 0, 0, 255}, {15, 0, 0, 255}}},
        {"axis of largest variance, sorted along it",
         {entry(0, 0, 1), entry(1, 100, 1), entry(2, 50, 1)}, 2, {{1, 25, 0, 255}, {1, 100, 0, 255}}},
        {"equal scores: the earliest box splits; the new half goes last",
         {entry(0, 0, 1), entry(1, 0, 1), entry(100, 0, 1), entry(101, 0, 1)}, 3,
         {{0, 0, 0, 255}, {100.5f, 0, 0, 255}, {1, 0, 0, 255}}},
        {"fewer entries than colours", {entry(3, 4, 2), entry(9, 4, 1)}, 5, {{3, 4, 0, 255}, {9, 4, 0, 255}}},
    };
    for (const auto &c : cases) {
        std::vector<Entry> entries = c.entries;
        EXPECT_EQ(medianCut(entries, c.maxColors), c.expected) << c.name;
    }
    const Box empty = makeBox({}, 0, 0);
    EXPECT_EQ(empty.score, 0);
    EXPECT_EQ(empty.mean, (Float4{}));
    const std::vector<Entry> one{entry(5, 6, 3)};
    EXPECT_EQ(makeBox(one, 0, 1).score, 0);
}

TEST(ColorQuantizer, RefineAndPaletteErrorUseTheNearestColourEarliestOnTies)
{
    const std::vector<Entry> entries{
        {{3, 0, 0, 255}, 1, 5, 1}, {{0, 6, 0, 255}, 3, 7, 2}, {{50, 0, 0, 255}, 1}, {{100, 0, 0, 255}, 1}};
    // (50, 0, 0) is as far from 0 as from 100: it belongs to the first.
    std::vector<Float4> palette{{0, 0, 0, 255}, {100, 0, 0, 255}, {200, 200, 200, 255}};
    EXPECT_DOUBLE_EQ(paletteError(palette, entries), (9.0 + 3 * 36.0 + 2500.0 + 0.0) / 6 / 3);
    std::vector<SlotMajority> majorities;
    refine(palette, entries, &majorities);
    EXPECT_EQ(palette, (std::vector<Float4>{{53.0f / 5, 18.0f / 5, 0, 255}, {100, 0, 0, 255}, {200, 200, 200, 255}}));
    // What each slot took: the largest majority among its entries, and their weight.
    ASSERT_EQ(majorities.size(), 3u);
    EXPECT_EQ(majorities[0].weight, 5);
    EXPECT_EQ(majorities[0].pixel, 7u);
    EXPECT_EQ(majorities[0].pixelWeight, 2);
    EXPECT_EQ(majorities[1].weight, 1);
    EXPECT_EQ(majorities[2].weight, 0);
    EXPECT_EQ(paletteError(palette, {}), 0);
}

TEST(ColorQuantizer, DitherZeroIsNearestColourWhateverSharesACacheCell)
{
    // Arbitrary values, so that many pixels share a cache cell with others whose nearest colour
    // differs (a cell spans 4 levels per channel, 8 with alpha). Every one gets its own nearest
    // colour, in every band layout.
    const std::vector<Float4> palette{{0, 0, 0, 0},         {16, 32, 48, 64},     {90, 93, 91, 238},
                                      {96, 96, 96, 240},    {0, 0, 0, 255},       {250, 250, 250, 255},
                                      {200, 40, 40, 255},   {40, 200, 40, 255},   {40, 40, 200, 255},
                                      {128, 128, 128, 255}, {129, 131, 128, 255}, {126, 127, 130, 255}};
    Raster raster(64, 200);
    std::mt19937 rng(11);
    for (std::int64_t y = 0; y < raster.height; ++y)
        for (std::int64_t x = 0; x < raster.width; ++x) {
            if (x % 3 == 0) {
                const std::uint8_t a = std::uint8_t(1 + rng() % 254);
                const auto c = [&] { return std::uint8_t(rng() % (a + 1u)); };
                raster.set(x, y, c(), c(), c(), a);
            } else if (x % 3 == 1) {
                raster.set(x, y, std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), 255);
            } else { // around the three close greys
                const auto c = [&] { return std::uint8_t(124 + rng() % 9); };
                raster.set(x, y, c(), c(), c(), 255);
            }
        }
    std::vector<std::uint8_t> expected;
    for (std::int64_t y = 0; y < raster.height; ++y)
        for (std::int64_t x = 0; x < raster.width; ++x) {
            const std::uint8_t *p = raster.at(x, y);
            const Float4 q{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
            // Opaque pixels only look among the opaque colours.
            expected.push_back(std::uint8_t(bruteForceNearest(palette, p[3] == 255 ? 4 : 0, q)));
        }
    for (const int processors : {1, 2, 4, 8, 15}) {
        ProcessorCount count(processors);
        EXPECT_EQ(remap(raster.data(), raster.width, raster.height, raster.bytesPerRow, palette, true, 19, 0.0f),
                  expected)
            << processors << " processors";
    }
}

TEST(ColorQuantizer, FlatPaletteColourStaysItselfUnderDithering)
{
    // A flat grey that is a palette colour, with soft edges of 236 and 237 before it in scan
    // order. 237 is as near 236 as 238 (the earlier colour wins), and both share the flat grey's
    // cache cell, so a cache that answered a cell with its first target's colour would turn the
    // whole area into a 236/241 pattern. Away from the edges every pixel must be 238, in every
    // band layout.
    const std::vector<Float4> palette{{0, 0, 0, 255},       {236, 236, 236, 255}, {238, 238, 238, 255},
                                      {241, 241, 241, 255}, {60, 60, 70, 255},    {255, 255, 255, 255}};
    Raster raster(300, 480);
    for (std::int64_t y = 0; y < raster.height; ++y)
        for (std::int64_t x = 0; x < raster.width; ++x) {
            const bool text = (y % 60) < 6 && (x % 40) < 20;
            const bool edge = !text && ((y % 60) < 8 || x < 2);
            const std::uint8_t v = text ? 60 : edge ? std::uint8_t(236 + (x + y) % 2) : 238;
            raster.set(x, y, v, v, text ? 70 : v, 255);
        }
    for (const int processors : {1, 2, 4, 8, 15}) {
        ProcessorCount count(processors);
        const auto indices = remap(raster.data(), raster.width, raster.height, raster.bytesPerRow, palette,
                                   false, 18, 0.8f);
        std::size_t flat = 0, kept = 0;
        for (std::int64_t y = 0; y < raster.height; ++y)
            for (std::int64_t x = 8; x + 8 < raster.width; ++x) {
                if ((y % 60) < 16)
                    continue; // within reach of the edges' diffused error
                ++flat;
                kept += indices[std::size_t(y * raster.width + x)] == 2;
            }
        EXPECT_EQ(kept, flat) << processors << " processors";
    }
}

TEST(ColorQuantizer, ErrorDiffusionFollowsTheDitherStrength)
{
    Raster raster(64, 64);
    for (std::int64_t y = 0; y < 64; ++y)
        for (std::int64_t x = 0; x < 64; ++x)
            raster.set(x, y, 128, 128, 128, 255);
    const std::vector<Float4> palette{{0, 0, 0, 255}, {255, 255, 255, 255}};
    const auto whiteShare = [&](float dither) {
        const auto indices = remap(raster.data(), 64, 64, raster.bytesPerRow, palette, false, 18, dither);
        return double(std::count(indices.begin(), indices.end(), 1)) / double(indices.size());
    };
    EXPECT_EQ(whiteShare(0.0f), 1.0);
    EXPECT_NEAR(whiteShare(1.0f), 0.5, 0.1);
}

TEST(ColorQuantizer, SerpentineScanAndNextRowDiffusion)
{
    // Black and white only, full strength: each case worked by hand. Errors clamp to ±24, so
    // 7/16 of one is 10.5.
    const struct
    {
        const char *name;
        std::uint8_t rows[2][3];
        std::vector<std::uint8_t> expected;
    } cases[] = {
        // Row 1 runs right to left: 100 -> black (+10.5 ahead), 138.5 -> white (-10.5), 117.5 -> black.
        // Left to right it would be white, black, black.
        {"odd rows run right to left", {{0, 0, 0}, {128, 128, 100}}, {0, 0, 0, 0, 1, 0}},
        // Row 0 leaves 9.47, 5.64 and 2.09 below itself, which tips 126 to white first.
        // Without the next row's share row 1 would be black, white, black.
        {"errors reach the next row", {{100, 0, 0}, {128, 128, 126}}, {0, 0, 0, 1, 0, 1}},
        // Clamped, 100 passes on 10.5 and 110.5 stays black; unclamped, 143.75 would turn white.
        {"errors clamp at 24", {{100, 100, 90}, {0, 0, 0}}, {0, 0, 0, 0, 0, 0}},
    };
    const std::vector<Float4> palette{{0, 0, 0, 255}, {255, 255, 255, 255}};
    for (const auto &c : cases) {
        Raster raster(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                raster.set(x, y, c.rows[y][x], c.rows[y][x], c.rows[y][x], 255);
        EXPECT_EQ(remap(raster.data(), 3, 2, raster.bytesPerRow, palette, false, 18, 1.0f), c.expected) << c.name;
    }
}

TEST(ColorQuantizer, ClearPixelsTakeSlotZeroAndPassNoError)
{
    // 100 maps to black and pushes +24 (clamped) ahead; a clear pixel must drop it, so 125 still
    // maps to black. Carried through, the error would lift 125 past the midpoint to white.
    Raster raster(3, 1);
    raster.set(0, 0, 100, 100, 100, 255);
    raster.set(1, 0, 0, 0, 0, 0);
    raster.set(2, 0, 125, 125, 125, 255);
    const std::vector<Float4> palette{{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    EXPECT_EQ(remap(raster.data(), 3, 1, raster.bytesPerRow, palette, true, 19, 1.0f),
              (std::vector<std::uint8_t>{1, 0, 1}));
    // Without a clear colour at slot 0 the clear pixel is searched like any other.
    const std::vector<Float4> noClear{{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}};
    EXPECT_EQ(remap(raster.data(), 3, 1, raster.bytesPerRow, noClear, true, 19, 0.0f)[1], 2);
}

TEST(ColorQuantizer, RemapBandsFollowHeightAndProcessorCount)
{
    const struct
    {
        std::int64_t height;
        int processors;
        int bands;
    } cases[] = {{1, 8, 1},     {95, 8, 1},     {96, 8, 1},     {191, 8, 1},   {192, 8, 2},
                 {192, 1, 1},   {192, 2, 2},    {1000, 2, 2},   {1000, 8, 8},  {1000, 15, 10}};
    for (const auto &c : cases) {
        ProcessorCount processors(c.processors);
        EXPECT_EQ(remapBandCount(c.height), c.bands) << c.height << " rows, " << c.processors << " processors";
    }
}

TEST(ColorQuantizer, BandsDiffuseErrorOnlyWithinThemselves)
{
    const Raster raster = velmora::testing::photoRaster(150, 192, 5);
    const std::vector<Float4> palette{{0, 0, 0, 255},     {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255},
                                      {0, 0, 255, 255},   {128, 128, 128, 255}, {64, 64, 160, 255},
                                      {200, 180, 90, 255}};
    const auto run = [&](const std::uint8_t *pixels, std::int64_t height, int processors) {
        ProcessorCount count(processors);
        return remap(pixels, 150, height, raster.bytesPerRow, palette, false, 18, 0.8f);
    };
    const auto twoBands = run(raster.data(), 192, 8);
    // Each band is the remap of its rows alone (row 96 is even, so its scan direction is the same).
    auto halves = run(raster.data(), 96, 8);
    const auto bottom = run(raster.at(0, 96), 96, 8);
    halves.insert(halves.end(), bottom.begin(), bottom.end());
    EXPECT_EQ(twoBands, halves);
    EXPECT_EQ(twoBands, run(raster.data(), 192, 2));
    EXPECT_NE(twoBands, run(raster.data(), 192, 1));

    // 95 rows are one band whatever the machine.
    EXPECT_EQ(run(raster.data(), 95, 1), run(raster.data(), 95, 8));
}

TEST(ColorQuantizer, BandsStartingOnOddRowsKeepTheAbsoluteScanDirection)
{
    // 291 rows on 3 processors: bands [0, 97), [97, 194), [194, 291). Rows 96 and 193 are an exact
    // palette colour, so they leave no error behind and a remap of rows 96... alone matches band 1.
    Raster raster = velmora::testing::photoRaster(120, 291, 8);
    for (const std::int64_t y : {96, 193})
        for (std::int64_t x = 0; x < raster.width; ++x)
            raster.set(x, y, 0, 0, 0, 255);
    const std::vector<Float4> palette{{0, 0, 0, 255},   {255, 255, 255, 255}, {200, 60, 60, 255},
                                      {60, 200, 60, 255}, {60, 60, 200, 255},  {128, 128, 128, 255}};
    ProcessorCount processors(3);
    const auto run = [&](std::int64_t firstRow, std::int64_t rows) {
        return remap(raster.at(0, firstRow), raster.width, rows, raster.bytesPerRow, palette, false, 18, 0.8f);
    };
    const auto bands = run(0, 291);
    const auto width = std::size_t(raster.width);
    const auto band1 = run(96, 98); // one band: 98 rows
    EXPECT_TRUE(std::equal(band1.begin() + long(width), band1.end(), bands.begin() + long(97 * width)));
    const auto band2 = run(194, 97);
    EXPECT_TRUE(std::equal(band2.begin(), band2.end(), bands.begin() + long(194 * width)));
}

TEST(ColorQuantizer, QuantizeDependsOnlyOnTheBandCount)
{
    const Raster raster = velmora::testing::photoRaster(160, 300, 9);
    const auto run = [&](int processors) {
        ProcessorCount count(processors);
        return quantize(raster.data(), raster.width, raster.height, raster.bytesPerRow, 64, 0.8f);
    };
    const QuantizedImage three = run(3);
    const QuantizedImage eight = run(8); // 300 / 96 = 3 bands either way
    EXPECT_EQ(three.palette, eight.palette);
    EXPECT_EQ(three.indices, eight.indices);
    EXPECT_EQ(three.meanSquaredError, eight.meanSquaredError);
    const QuantizedImage one = run(1);
    EXPECT_EQ(one.palette, three.palette);
    EXPECT_NE(one.indices, three.indices);
}

TEST(ColorQuantizer, RefusesRastersItCannotRead)
{
    const Raster raster(4, 4);
    EXPECT_TRUE(quantize(raster.data(), 0, 4, 16, 256, 0.8f).palette.empty());
    EXPECT_TRUE(quantize(raster.data(), 4, -1, 16, 256, 0.8f).palette.empty());
    EXPECT_TRUE(quantize(raster.data(), 4, 4, 15, 256, 0.8f).palette.empty());
    EXPECT_TRUE(quantize(nullptr, 4, 4, 16, 256, 0.8f).palette.empty());
}
