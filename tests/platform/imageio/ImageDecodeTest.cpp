/*
 * Checks the image readers against answers that do not come from them: libspng's output for PNG,
 * and formulas or hand-written tables for images the tests encode themselves. decode() is the
 * usual way in: it opens a source over the bytes and takes image 0, returning an empty optional if
 * either step fails. Tests that need the properties, or must tell an unreadable container from
 * refused pixels, keep the source instead. The decoder keeps grey and opaque images narrow while
 * the libspng reference has four channels, so asRgba() widens our result before the two buffers
 * are compared.
 */
#include "support/ImageFixtures.h"

#include "platform/imageio/ImageSource.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <tiffio.h>

#include <cstring>

using namespace velmora::imageio;
using namespace velmora::imageio::test;

namespace {

// libspng's decode as RGBA at the file's depth (16-bit files stay 16-bit), tRNS applied, no gamma.
std::optional<Image> decodeWithSpng(const std::vector<std::uint8_t> &bytes)
{
    // The context is freed at the single exit below, so a failed step falls through with result
    // still empty instead of returning early.
    spng_ctx *ctx = spng_ctx_new(0);
    // libspng reads from this buffer without copying it; bytes has to outlive the context.
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    std::optional<Image> result;
    spng_ihdr ihdr {};
    std::size_t size = 0;
    if (spng_get_ihdr(ctx, &ihdr) == 0) {
        // Depths below 8 and palette files are expanded to 8 bits. 16-bit files need the wider
        // format, or their low bytes would drop out of the comparison.
        const int format = ihdr.bit_depth == 16 ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
        Image image;
        image.width = int(ihdr.width);
        image.height = int(ihdr.height);
        image.channels = 4;
        image.bitsPerComponent = ihdr.bit_depth == 16 ? 16 : 8;
        // The size depends on the format, so the query and the decode must name the same one: a 32
        // × 32 file takes 4,096 bytes as RGBA8 and 8,192 as RGBA16.
        if (spng_decoded_image_size(ctx, format, &size) == 0) {
            image.pixels.resize(size);
            // Without the tRNS flag, files whose transparency lives in that chunk would come out
            // opaque here and disagree with ours.
            if (spng_decode_image(ctx, image.pixels.data(), size, format, SPNG_DECODE_TRNS) == 0)
                result = std::move(image);
        }
    }
    spng_ctx_free(ctx);
    return result;
}

// Our decode spread to RGBA at its own depth, the way libspng hands it out.
Image asRgba(const Image &image)
{
    const unsigned opaque = image.bitsPerComponent == 16 ? 65535 : 255;
    // A grey-alpha pixel (g, a) becomes (g, g, g, a): the three colour channels read channel 0,
    // and alpha reads the last one, index 1 here and 3 in RGBA.
    return makeImage(image.width, image.height, 4, image.bitsPerComponent, [&](int x, int y, int c) {
        if (c == 3)
            return image.hasAlpha() ? sampleAt(image, x, y, image.channels - 1) : opaque;
        return sampleAt(image, x, y, image.isGray() ? 0 : c);
    });
}

// Both failures collapse into nullopt, so a caller that expects a refusal cannot see which step
// refused.
std::optional<Image> decode(const std::vector<std::uint8_t> &bytes)
{
    const auto source = ImageSource::create(bytes);
    if (!source)
        return std::nullopt;
    auto image = source->createImage(0);
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

} // namespace

// The decoders must agree on which files they accept as well as on the pixels, so a damaged file
// is a test case too: both have to turn it down.
TEST(ImageDecodePng, MatchesLibspngOnConformanceImages)
{
    int compared = 0;
    for (const char *folder : {"png/pngsuite", "png/testpngs"}) {
        for (const auto &path : corpusFiles(folder)) {
            SCOPED_TRACE(path.filename().string());
            const std::vector<std::uint8_t> bytes = readFile(path);
            const std::optional<Image> reference = decodeWithSpng(bytes);
            const std::optional<Image> ours = decode(bytes);
            // An ASSERT ends the whole test, so the first file with a disagreement hides those
            // after it; the trace above names it.
            ASSERT_EQ(bool(ours), bool(reference)) << "one decoder refused what the other read";
            if (!ours)
                continue;
            EXPECT_EQ(ours->bitsPerComponent, reference->bitsPerComponent);
            const Image rgba = asRgba(*ours);
            // Size is asserted before pixels because 2 × 8 and 4 × 4 images fill buffers of the
            // same length.
            ASSERT_EQ(rgba.width, reference->width);
            ASSERT_EQ(rgba.height, reference->height);
            EXPECT_TRUE(rgba.pixels == reference->pixels) << "pixels differ";
            // Layout: grey stays grey, alpha only where the file has it (tRNS counts).
            const auto props = ImageSource::create(bytes)->properties(0);
            ASSERT_TRUE(props);
            EXPECT_EQ(ours->isGray(), props->colorModel == ColorModel::gray);
            EXPECT_EQ(ours->hasAlpha(), props->hasAlpha);
            ++compared;
        }
    }
    // The loop would pass without one comparison if it found no files or both decoders refused
    // everything. This floor on the count catches that.
    EXPECT_GT(compared, 150);
}

TEST(ImageDecodePng, KeepsDepthAndProfile)
{
    const auto deep = decode(readFile(corpusPath("jpeg/monkey16.png")));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->bitsPerComponent, 16);
    EXPECT_EQ(deep->channels, 3);
    EXPECT_EQ(deep->iccProfile.size(), 3024u);
    const auto palette = decode(readFile(corpusPath("png/pngsuite/ftbbn3p08.png")));
    ASSERT_TRUE(palette);
    // Palette indices are replaced by their colours, and the transparency table adds the fourth
    // channel.
    EXPECT_EQ(palette->channels, 4);
    EXPECT_EQ(palette->bitsPerComponent, 8);
    const auto bilevel = decode(readFile(corpusPath("png/pngsuite/basn0g01.png")));
    ASSERT_TRUE(bilevel);
    EXPECT_EQ(bilevel->channels, 1);
    // In 8 bits the remainder is 0 just for 0 and 255; a bit passed through as 1 would give 1.
    EXPECT_EQ(sampleAt(*bilevel, 0, 0, 0) % 255, 0u); // 1-bit grey spread to 0 or 255
}

TEST(ImageDecodeJpeg, ReassemblesIccAndRefusesTwelveBit)
{
    // A segment holds at most 65,519 profile bytes, so eight carry 524,152 and the rest needs a
    // ninth.
    const std::vector<std::uint8_t> icc =
        readFile(corpusPath("jpeg/test1.icc")); // 545 KB: nine APP2 segments
    // The sample values do not matter, but the four channels do: they make the file CMYK.
    const Image cmyk = makeImage(16, 16, 4, 8, [](int, int, int) { return 255; });
    const auto source = load(encodeJPEG(cmyk, {.icc = icc}));
    ASSERT_TRUE(source);
    const auto props = source->properties(0);
    ASSERT_TRUE(props);
    // The profile is read from the properties because a decoded CMYK image has been converted and
    // no longer carries it.
    EXPECT_EQ(props->iccProfile, icc);
    EXPECT_EQ(props->colorModel, ColorModel::cmyk);

    const auto twelve = load(readFile(corpusPath("jpeg/monkey12.jpg")));
    // The header is readable, so the source opens; both ways of asking it for pixels must then
    // refuse. decode() would blur the two steps.
    ASSERT_TRUE(twelve);
    EXPECT_FALSE(twelve->createImage(0));
    EXPECT_FALSE(twelve->createThumbnail(0, 32, true));
}

TEST(ImageDecodeJpeg, RefusesEndlessProgressiveScans)
{
    // Each scan makes libjpeg walk the whole coefficient buffer: hundreds of them on a large image
    // would keep it busy for minutes. 64 scans is an unusual but real file; 631 is no photograph.
    const Image grey = makeImage(64, 64, 1, 8, [](int x, int y, int) { return (x * 4 + y * 3) % 256; });
    const auto some = decode(encodeJPEG(grey, {.refinementScans = 0}));
    ASSERT_TRUE(some);
    // 10 × 4 + 10 × 3 = 70. The 8 × 8 block around this pixel peaks at 15 × 7 = 105, so the wrap
    // at 256 does not disturb it.
    EXPECT_NEAR(int(sampleAt(*some, 10, 10, 0)), 70, 6);
    // The picture is the same as above, which leaves the extra refinement scans as the reason for
    // the refusal.
    EXPECT_FALSE(decode(encodeJPEG(grey, {.refinementScans = 9})));
}

TEST(ImageDecodeJpeg, ConvertsCmykToSrgb)
{
    // Adobe CMYK JPEGs store 255 − ink. Columns: no ink, full cyan, full black, 50 % magenta.
    const std::array<std::array<int, 4>, 4> inks = {
        {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {0, 128, 0, 0}}};
    // Every ink fills a column 8 pixels wide, the width of a JPEG block. Full cyan is stored as
    // (0, 255, 255, 255).
    const Image stored = makeImage(32, 8, 4, 8, [&](int x, int, int c) { return 255 - inks[x / 8][c]; });
    const std::vector<std::uint8_t> icc = readFile(corpusPath("jpeg/test1.icc"));

    // With no profile the result follows plain arithmetic, (255 − ink) × (255 − black) / 255:
    // magenta 128 leaves 127 in green.
    const auto naive = decode(encodeJPEG(stored, {.quality = 100}));
    ASSERT_TRUE(naive);
    ASSERT_EQ(naive->channels, 3);
    EXPECT_TRUE(naive->iccProfile.empty());
    const std::array<std::array<int, 3>, 4> expected = {
        {{255, 255, 255}, {0, 255, 255}, {0, 0, 0}, {255, 127, 255}}};
    // Samples come from the middle of the columns, x = 4, 12, 20 and 28, away from the edges where
    // compression blurs.
    for (int column = 0; column < 4; ++column)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(sampleAt(*naive, column * 8 + 4, 4, c)), expected[column][c], 3)
                << column << "/" << c;

    // Through the printer profile: paper is white, real cyan ink is no pure (0, 255, 255).
    const auto profiled = decode(encodeJPEG(stored, {.quality = 100, .icc = icc}));
    ASSERT_TRUE(profiled);
    EXPECT_TRUE(profiled->iccProfile.empty()); // converted to sRGB
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(int(sampleAt(*profiled, 4, 4, c)), 235);
    const int r = int(sampleAt(*profiled, 12, 4, 0)), g = int(sampleAt(*profiled, 12, 4, 1)),
              b = int(sampleAt(*profiled, 12, 4, 2));
    EXPECT_GT(b, r + 100);
    EXPECT_GT(g, r + 50);
    // The naive cyan (0, 255, 255) would pass both checks above, so this one has to reject it.
    EXPECT_TRUE(r > 10 || g < 240) << "looks like the naive formula, not the profile";
}

TEST(ImageDecodeTiff, ReadsEveryCommonLayout)
{
    // TIFF tile sides are multiples of 16, so 37 × 21 leaves partly filled tiles at the right and
    // bottom that the reader must crop.
    const Image rgb8 =
        makeImage(37, 21, 3, 8, [](int x, int y, int c) { return (x * 7 + y * 13 + c * 50) % 256; });
    // The low bytes vary, so a reader that cut samples to 8 bits and widened them again would
    // fail.
    const Image rgb16 = makeImage(
        37, 21, 3, 16, [](int x, int y, int c) { return (x * 1700 + y * 900 + c * 20000) % 65536; });
    const Image rgba8 = makeImage(
        37, 21, 4, 8, [](int x, int y, int c) { return c == 3 ? (x * 9) % 256 : (x + y * c) % 256; });
    const Image grey16 = makeImage(37, 21, 1, 16, [](int x, int y, int) { return x * 1000 + y; });
    const Image grey8 = makeImage(37, 21, 1, 8, [](int x, int y, int) { return x * 5 + y; });

    // The alpha cases share one buffer and differ in the flag: the reader must report association,
    // not multiply or divide. The min-is-white case expects inversion, so a stored 20 reads as
    // 235.
    const struct
    {
        const char *name;
        TIFFPage page;
        Image expected;
        bool premultiplied;
    } cases[] = {
        {"RGB strips", {.image = rgb8}, rgb8, false},
        {"RGB LZW + predictor", {.image = rgb8, .compression = COMPRESSION_LZW, .predictor = 2}, rgb8, false},
        {"RGB planar", {.image = rgb8, .planar = true}, rgb8, false},
        {"RGB tiles", {.image = rgb8, .tiled = true}, rgb8, false},
        {"RGB 16-bit planar tiles", {.image = rgb16, .bitsPerSample = 16, .planar = true, .tiled = true},
            rgb16, false},
        {"RGB 16-bit deflate",
            {.image = rgb16, .bitsPerSample = 16, .compression = COMPRESSION_ADOBE_DEFLATE}, rgb16, false},
        {"straight alpha", {.image = rgba8, .extraSample = EXTRASAMPLE_UNASSALPHA}, rgba8, false},
        {"associated alpha", {.image = rgba8, .extraSample = EXTRASAMPLE_ASSOCALPHA}, rgba8, true},
        {"grey 16-bit", {.image = grey16, .bitsPerSample = 16, .photometric = PHOTOMETRIC_MINISBLACK}, grey16,
            false},
        {"min-is-white", {.image = grey8, .photometric = PHOTOMETRIC_MINISWHITE},
            makeImage(37, 21, 1, 8, [&](int x, int y, int) { return 255 - sampleAt(grey8, x, y, 0); }),
            false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto image = decode(encodeTIFF({entry.page}));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->channels, entry.expected.channels);
        EXPECT_EQ(image->bitsPerComponent, entry.expected.bitsPerComponent);
        EXPECT_EQ(image->premultiplied, entry.premultiplied);
        EXPECT_TRUE(image->pixels == entry.expected.pixels);
    }
}

TEST(ImageDecodeTiff, ReadsPaletteBilevelAndCmyk)
{
    // 4-bit palette: two pixels per byte; a 16-bit colour map.
    Image packed;
    // This Image just carries packed bytes: width counts pixels, yet a row of four 4-bit indices
    // takes two bytes.
    packed.width = 4;
    packed.height = 2;
    packed.channels = 1;
    packed.pixels = {0x01, 0x23, 0x32, 0x10};
    // A TIFF colour map lists all reds, then greens, then blues: 3 × 16 entries for 4 bits, with
    // the green of index 2 at 16 + 2 = 18.
    std::vector<std::uint16_t> colormap(48, 0);
    const std::array<std::array<int, 3>, 4> colours = {
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};
    // Multiplying by 257 stretches 8 bits to 16 exactly, 255 to 65,535.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            colormap[c * 16 + i] = std::uint16_t(colours[i][c] * 257);
    const auto palette = decode(encodeTIFF({{.image = packed,
        .bitsPerSample = 4,
        .samplesPerPixel = 1,
        .photometric = PHOTOMETRIC_PALETTE,
        .colormap = colormap}}));
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->channels, 3);
    const int indices[] = {0, 1, 2, 3, 3, 2, 1, 0};
    // The high half of a byte is the left pixel, so 0x01 is index 0, then 1. Pixel 5 is at (1, 1)
    // with index 2, blue.
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(int(sampleAt(*palette, i % 4, i / 4, c)), colours[indices[i]][c]) << i;

    Image bits;
    bits.width = 8;
    bits.height = 1;
    bits.channels = 1;
    // The top bit is the leftmost pixel, so the row starts 1, 0, 1; with min-is-black a set bit is
    // white.
    bits.pixels = {0b10100000};
    const auto bilevel = decode(encodeTIFF(
        {{.image = bits, .bitsPerSample = 1, .samplesPerPixel = 1, .photometric = PHOTOMETRIC_MINISBLACK}}));
    ASSERT_TRUE(bilevel);
    ASSERT_EQ(bilevel->channels, 1);
    EXPECT_EQ(sampleAt(*bilevel, 0, 0, 0), 255u);
    EXPECT_EQ(sampleAt(*bilevel, 1, 0, 0), 0u);
    EXPECT_EQ(sampleAt(*bilevel, 2, 0, 0), 255u);

    // TIFF CMYK stores ink directly (0 = none).
    const Image ink =
        makeImage(2, 1, 4, 8, [](int x, int, int c) { return x == 0 ? 0 : (c == 0 ? 255 : 0); });
    const auto cmyk = decode(encodeTIFF({{.image = ink, .photometric = PHOTOMETRIC_SEPARATED}}));
    ASSERT_TRUE(cmyk);
    ASSERT_EQ(cmyk->channels, 3);
    // Nothing here is lossy, so bare paper and full cyan must convert exactly.
    EXPECT_EQ(cmyk->pixels, (std::vector<std::uint8_t> {255, 255, 255, 0, 255, 255}));
}

TEST(ImageDecodeWebP, DecodesStillImagesWithAndWithoutAlpha)
{
    // Alpha runs from 40 to 200 and stays above 0, because WebP encoders may change the colour
    // beneath fully transparent pixels, which would break the exact comparison.
    const Image rgba = makeImage(
        9, 7, 4, 8, [](int x, int y, int c) { return c == 3 ? 40 + x * 20 : (x * 25 + y * c) % 256; });
    const Image rgb = makeImage(9, 7, 3, 8, [](int x, int y, int c) { return (x * 25 + y * c) % 256; });
    const auto withAlpha = decode(encodeWebP(rgba));
    ASSERT_TRUE(withAlpha);
    EXPECT_FALSE(withAlpha->premultiplied);
    EXPECT_EQ(withAlpha->pixels, rgba.pixels);
    const auto opaque = decode(encodeWebP(rgb));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->channels, 3);
    EXPECT_EQ(opaque->pixels, rgb.pixels);
}
