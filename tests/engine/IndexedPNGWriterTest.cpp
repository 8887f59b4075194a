/*
 * Checks that a palette image is written as a valid indexed PNG with the right bit depth, chunks
 * and pixels. makeImage builds a repeatable input, the writer encodes it, and the result is read
 * back in two independent ways: pngChunks for the framing and decodeWithSpng for the colours. The
 * packing test bypasses encode and compares raw scanline bytes instead. Invalid input must give no
 * result.
 */
#include "engine/IndexedPNGWriter.h"

#include "PaletteTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;
using velmora::testing::Chunk;
using velmora::testing::decodeWithSpng;
using velmora::testing::pngChunks;
using velmora::testing::ProcessorCount;
using velmora::testing::readBigEndian;
using Color = QuantizedImage::Color;

namespace {

// Needs a positive width and 1 to 256 colours, since the index formula divides by both and each
// index is stored in one byte. A given seed gives the same image each time, because the braces fix
// the order of the random draws.
QuantizedImage makeImage(std::int64_t width, std::int64_t height, std::size_t colors, unsigned seed = 1)
{
    QuantizedImage image;
    image.width = width;
    image.height = height;
    std::mt19937 rng(seed);
    // With 16 colours the first four alphas are 0, 15, 31 and 47 and the rest are 255. Below 4
    // colours the quarter rounds to zero and the palette is fully opaque.
    for (std::size_t i = 0; i < colors; ++i) {
        // Ascending alpha, as the quantizer sorts it; a few translucent colours first.
        const std::uint8_t a = i < colors / 4 ? std::uint8_t(i * 255 / colors) : 255;
        image.palette.push_back({std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), a});
    }
    image.indices.resize(std::size_t(width * height));
    // The row number is added so that the pattern shifts from row to row: with width 13 and 5
    // colours, pixel 13 gets (91 + 1) % 5 = 2, while pixel 0 gets 0.
    for (std::size_t i = 0; i < image.indices.size(); ++i)
        image.indices[i] = std::uint8_t((i * 7 + i / std::size_t(width)) % colors);
    return image;
}

// Every pixel decodes to its palette colour, palette alpha applied.
void expectDecodesExactly(const std::vector<std::uint8_t> &png, const QuantizedImage &image)
{
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on
    // with its next check.
    const auto decoded = decodeWithSpng(png);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->ihdr.width, std::uint32_t(image.width));
    ASSERT_EQ(decoded->ihdr.height, std::uint32_t(image.height));
    EXPECT_EQ(decoded->ihdr.color_type, SPNG_COLOR_TYPE_INDEXED);
    for (std::size_t i = 0; i < image.indices.size(); ++i) {
        const Color &c = image.palette[image.indices[i]];
        const std::uint8_t *p = &decoded->rgba[4 * i];
        ASSERT_EQ((Color{p[0], p[1], p[2], p[3]}), c) << "pixel " << i;
    }
}

// The pointer refers into the caller's vector and is valid only while that vector lives unchanged.
// A missing type gives null, which the optional tRNS and pHYs checks use as their condition.
const Chunk *findChunk(const std::vector<Chunk> &chunks, std::string_view type)
{
    const auto it = std::find_if(chunks.begin(), chunks.end(), [&](const Chunk &c) { return c.type == type; });
    return it == chunks.end() ? nullptr : &*it;
}

} // namespace

TEST(IndexedPNGWriter, SmallestBitDepthThatHoldsThePalette)
{
    // The rows sit on both sides of each step. Depth goes from 4 straight to 8 at 17 colours, as
    // PNG has nothing between. A 13-pixel row takes 13 bits in 2 bytes at depth 1 and 52 bits in 7
    // bytes at depth 4, so spare bits occur.
    const struct
    {
        std::size_t colors;
        int depth;
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {256, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.colors);
        EXPECT_EQ(IndexedPNGWriter::bitDepth(c.colors), c.depth);
        const QuantizedImage image = makeImage(13, 5, c.colors); // 13 pixels: partial last bytes
        const auto png = IndexedPNGWriter::encode(image, std::nullopt, 9);
        ASSERT_TRUE(png);
        const auto decoded = decodeWithSpng(*png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->ihdr.bit_depth, c.depth);
        expectDecodesExactly(*png, image);
    }
}

TEST(IndexedPNGWriter, PacksLeftmostPixelIntoTheHighBits)
{
    QuantizedImage image;
    image.width = 9;
    image.height = 2;
    image.palette = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    image.indices = {1, 0, 0, 0, 0, 0, 0, 1, 1, /**/ 0, 1, 0, 1, 0, 1, 0, 1, 0};
    const auto data = IndexedPNGWriter::imageData(image, 1);
    // Each row starts with a 0 filter byte and begins on a fresh byte. The first eight pixels 1000
    // 0001 make 0x81, and the ninth stands alone in the top bit as 0x80, with the spare bits zero.
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0, 0x81, 0x80, /**/ 0, 0x55, 0x00}));
    image.palette.push_back({9, 9, 9, 255});
    image.indices[1] = 2;
    // At two bits the first four pixels 1, 2, 0, 0 are 01 10 00 00, hence 0x60. The ninth pixel,
    // 1, becomes 01 followed by six zero bits, hence 0x40.
    EXPECT_EQ(IndexedPNGWriter::imageData(image, 2),
              (std::vector<std::uint8_t>{0, 0x60, 0x01, 0x40, /**/ 0, 0x11, 0x11, 0x00}));
}

TEST(IndexedPNGWriter, ChunkLayoutTransparencyAndResolution)
{
    // tRNS stops after the last entry that is not opaque, so alphas 0, 128, 255, 255 need 2 bytes.
    // Resolution is dpi / 0.0254 rounded to nearest: 144 gives 5669.29 and so 5669, 72 gives
    // 2834.65 and so 2835. Zero, negative or absent dpi writes no pHYs.
    const struct
    {
        const char *name;
        std::vector<std::uint8_t> alphas;
        std::optional<double> dpi;
        std::size_t trnsLength; // 0 = no tRNS
        std::uint32_t perMetre; // 0 = no pHYs
    } cases[] = {
        {"opaque, 144 dpi", {255, 255, 255}, 144.0, 0, 5669},
        {"clear first, 72 dpi", {0, 255, 255}, 72.0, 1, 2835},
        {"two translucent, no dpi", {0, 128, 255, 255}, std::nullopt, 2, 0},
        {"translucent last, dpi 0", {10, 20, 30}, 0.0, 3, 0},
        {"negative dpi", {255, 255}, -72.0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QuantizedImage image = makeImage(20, 3, c.alphas.size());
        for (std::size_t i = 0; i < c.alphas.size(); ++i)
            image.palette[i].a = c.alphas[i];
        const auto png = IndexedPNGWriter::encode(image, c.dpi, 9);
        ASSERT_TRUE(png);
        const auto chunks = pngChunks(*png);
        std::vector<std::string> types;
        for (const auto &chunk : chunks)
            types.push_back(chunk.type);
        // The order matters to readers: pHYs must come before the image data, and tRNS after the
        // palette it refers to but before IDAT.
        std::vector<std::string> expected{"IHDR", "sRGB"};
        if (c.perMetre)
            expected.push_back("pHYs");
        expected.push_back("PLTE");
        if (c.trnsLength)
            expected.push_back("tRNS");
        expected.insert(expected.end(), {"IDAT", "IEND"});
        EXPECT_EQ(types, expected);

        EXPECT_EQ(findChunk(chunks, "sRGB")->data, std::vector<std::uint8_t>{0});
        // The palette is not padded to the size the bit depth allows: 3 colours give 9 bytes,
        // though two bits could address 4 entries.
        EXPECT_EQ(findChunk(chunks, "PLTE")->data.size(), 3 * c.alphas.size());
        if (const Chunk *trns = findChunk(chunks, "tRNS")) {
            EXPECT_EQ(trns->data, std::vector<std::uint8_t>(c.alphas.begin(), c.alphas.begin() + long(c.trnsLength)));
        }
        if (const Chunk *phys = findChunk(chunks, "pHYs")) {
            ASSERT_EQ(phys->data.size(), 9u);
            EXPECT_EQ(readBigEndian(&phys->data[0]), c.perMetre);
            EXPECT_EQ(readBigEndian(&phys->data[4]), c.perMetre);
            // Unit 1 means pixels per metre; with 0 the two numbers would give only the pixel's
            // aspect ratio.
            EXPECT_EQ(phys->data[8], 1);
        }
        expectDecodesExactly(*png, image);
    }
}

TEST(IndexedPNGWriter, LargeImageAcrossDeflateChunksDecodesExactly)
{
    // Each row is 1500 bytes plus its filter byte, 1,050,700 in all. Eight processors leave the
    // data size as the limit on the number of chunks, whatever machine runs the test.
    ProcessorCount processors(8);
    const QuantizedImage image = makeImage(1500, 700, 256, 3); // ~1 MB of scanlines: 4 chunks
    const auto png = IndexedPNGWriter::encode(image, 96.0, 9);
    ASSERT_TRUE(png);
    expectDecodesExactly(*png, image);
}

TEST(IndexedPNGWriter, RefusesWhatIsNotAValidIndexedImage)
{
    const QuantizedImage valid = makeImage(4, 4, 3);
    // The unspoiled image must encode first; otherwise the refusals below could have a cause other
    // than the one change that each row makes.
    ASSERT_TRUE(IndexedPNGWriter::encode(valid, std::nullopt, 9));
    const struct
    {
        const char *name;
        void (*spoil)(QuantizedImage &);
    } cases[] = {
        {"zero width", [](QuantizedImage &i) { i.width = 0; }},
        {"negative height", [](QuantizedImage &i) { i.height = -4; }},
        {"no palette", [](QuantizedImage &i) { i.palette.clear(); }},
        {"257 colours", [](QuantizedImage &i) { i.palette.resize(257); }},
        {"too few indices", [](QuantizedImage &i) { i.indices.pop_back(); }},
        {"index past the palette", [](QuantizedImage &i) { i.indices[5] = 3; }},
    };
    for (const auto &c : cases) {
        QuantizedImage image = valid;
        c.spoil(image);
        EXPECT_FALSE(IndexedPNGWriter::encode(image, std::nullopt, 9)) << c.name;
    }
    // Level 99 is outside zlib's range. The image itself is valid, so this covers the path where
    // compression fails after the input checks have passed.
    EXPECT_FALSE(IndexedPNGWriter::encode(valid, std::nullopt, 99)) << "deflate failure";
}
