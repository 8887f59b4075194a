/*
 * Runs ImageCompressor on images drawn in memory or read from a corpus folder, and judges it by
 * reading its output back. A typical test draws an image, encodes it with a fixture helper, passes
 * the bytes through compress() with the settings from options(), then opens the result with
 * decode() or exiftool(). colourAt() turns a decoded pixel into a named colour, so that the blocks
 * drawn by corners() show which way up the output is. Several tests loop over a table of cases and
 * name the current case in the failure message. The tests share no state, since each builds or
 * reads its own input.
 */
#include "engine/ImageCompressor.h"

#include "engine/RGBABitmap.h"
#include "platform/imageio/ImageDestination.h"
#include "platform/imageio/ImageSource.h"
#include "platform/imageio/webp/WebPEncoder.h"
#include "support/HostileImages.h"
#include "support/ImageFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <variant>

using namespace velmora;
using namespace velmora::imageio;
using namespace velmora::imageio::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// With no arguments this keeps the input's format and size, strips metadata and uses the balanced
// preset, so a test names just the settings it is about.
CompressionOptions options(OutputFormat format = OutputFormat::keepOriginal,
                           MaxDimensions limit = MaxDimensions::original, bool strip = true,
                           CompressionPreset preset = CompressionPreset::balanced)
{
    // The struct takes the preset first although the helper takes it last, so the two orders must
    // not be mixed up when a field is added.
    return CompressionOptions{preset, format, limit, strip};
}

// A picture that tells its corners apart: red top-left, green top-right, blue bottom-left, white
// elsewhere. Blocks are a quarter of each side, so orientation survives scaling and JPEG.
Image corners(int width, int height, int channels = 3)
{
    // Integer division sets the block sizes: at 64 × 40 the left block is x 0 to 15, the right one
    // x 48 to 63, the top one y 0 to 9 and the bottom one y 30 to 39. Below four pixels a side a
    // quarter is 0, no block exists, and a 1 × 1 picture is plain white.
    return makeImage(width, height, channels, 8, [=](int x, int y, int c) -> unsigned {
        const bool left = x < width / 4, right = x >= width - width / 4;
        const bool top = y < height / 4, bottom = y >= height - height / 4;
        // The fourth channel is alpha, opaque everywhere, so the colours read the same with three
        // or four channels.
        if (c == 3)
            return 255;
        if (top && left)
            return c == 0 ? 255 : 0;
        if (top && right)
            return c == 1 ? 255 : 0;
        if (bottom && left)
            return c == 2 ? 255 : 0;
        // The bottom-right corner is white like the middle, so a turn or a mirroring moves at
        // least one coloured block.
        return 255;
    });
}

// "other" is the answer for a colour too far from the four drawn by corners(), so a washed-out or
// wrong pixel fails a comparison instead of being rounded to the nearest name.
enum class Colour { red, green, blue, white, other };

Colour colourAt(const Image &image, int x, int y)
{
    // Brings samples to the range 0 to 255 whatever the depth: 65535 / 257 is 255. A grey image
    // has its one channel read three times, so it can come out as white or other but not as a
    // primary colour.
    const auto s = [&](int c) { return sampleAt(image, x, y, image.isGray() ? 0 : c) * (image.bitsPerComponent == 16 ? 1.0 / 257 : 1.0); };
    const double r = s(0), g = s(1), b = s(2);
    // The limits leave room for lossy encoding: 254, 3, 10 still counts as red. A sample from 60
    // to 200 is neither high nor low, and one such sample makes the whole pixel "other".
    const auto high = [](double v) { return v > 200; };
    const auto low = [](double v) { return v < 60; };
    if (high(r) && low(g) && low(b))
        return Colour::red;
    if (low(r) && high(g) && low(b))
        return Colour::green;
    if (low(r) && low(g) && high(b))
        return Colour::blue;
    if (high(r) && high(g) && high(b))
        return Colour::white;
    return Colour::other;
}

// Encodes one image through the destination interface, adding it before finalizing. A failed
// finalize gives an empty vector, which callers can test for instead of handling an error value.
Bytes encodeWith(ImageType type, const Image &image, const EncodeProperties &properties = {})
{
    auto destination = ImageDestination::create(type);
    destination->addImage(image, properties);
    return destination->finalize().value_or(Bytes{});
}

// The resolution travels in the encode properties and not in the image, which is why this goes
// through encodeWith().
Bytes pngWithDpi(const Image &image, double dpi)
{
    EncodeProperties properties;
    properties.dpi = dpi;
    return encodeWith(ImageType::png, image, properties);
}

struct Decoded
{
    std::string type;
    ImageProperties properties;
    Image image;
};

// Reads the type, properties and pixels of the first image. Any step that fails leaves its member
// at the default value, so a test sees a wrong type or size in its own expectations and needs no
// separate error path.
Decoded decode(const Bytes &bytes)
{
    const auto source = ImageSource::create(bytes);
    if (!source)
        return {};
    Decoded d;
    d.type = std::string(source->typeIdentifier());
    d.properties = source->properties(0).value_or(ImageProperties{});
    d.image = source->createImage(0).value_or(Image{});
    return d;
}

// The explicit span picks the overload that works on bytes in memory; the overload that takes a
// file path is called directly where it is tested.
ImageCompressor::Result compress(const Bytes &bytes, const CompressionOptions &o)
{
    return ImageCompressor::compress(std::span<const std::uint8_t>(bytes), o);
}

// What exiftool reads from the bytes, as "[Group] Tag : value" lines.
std::string exiftool(const Bytes &bytes)
{
    velmora::test::TemporaryFolder folder;
    const std::string path = folder.path() + "/out.bin";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before exiftool opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // -G1 prints the specific group such as [IFD0] or [XMP-dc], -a keeps duplicate tags, -s prints
    // tag names instead of descriptions, and -n prints raw numbers. The tests look for text such
    // as "Compression : 5" with exiftool's column padding, so changing these flags breaks them.
    // Error output is merged in, so it shows up in the failure messages that print the tags.
    const std::string command = std::string(EXIFTOOL_PROGRAM) + " -G1 -a -s -n '" + path + "' 2>&1";
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // A read may return less than a full buffer, so just the n bytes received are appended; 0
        // ends the loop. If the program cannot be started the loop is skipped and the text stays
        // empty.
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

bool has(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

} // namespace

TEST(ImageCompressor, OrientationAndSizeLimitUseTheDisplayedImage)
{
    // Stored 1000 × 4032 with orientation 6: displayed 4032 × 1000, so width1920 scales it.
    JPEGOptions jpeg;
    // Orientation 6 asks the viewer to turn the stored pixels a quarter clockwise, which swaps
    // width and height.
    jpeg.exif = exifWithOrientation(6);
    const Bytes input = encodeJPEG(corners(1000, 4032), jpeg);
    const auto result = compress(input, options(OutputFormat::keepOriginal, MaxDimensions::width1920, false));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pixelWidth, 1920);
    // 1000 × 1920 / 4032 is 476.19, rounded to 476. Were the limit applied to the stored width of
    // 1000, nothing would need scaling.
    EXPECT_EQ(result->pixelHeight, 476);

    const Decoded out = decode(result->data);
    EXPECT_EQ(out.image.width, 1920);
    EXPECT_EQ(out.image.height, 476);
    // Metadata is kept here, so an orientation tag may be present; it must then be 1, or a viewer
    // would turn the upright pixels again. A missing tag means the same as 1.
    EXPECT_EQ(out.properties.orientation.value_or(1), 1);
    // Turned a quarter clockwise: stored top-left is now top-right, stored bottom-left top-left.
    EXPECT_EQ(colourAt(out.image, 1919 - 20, 20), Colour::red);
    EXPECT_EQ(colourAt(out.image, 20, 20), Colour::blue);
    // Stored top-right ends up bottom-right. The points lie 20 pixels in from the edges, well
    // inside blocks of 480 × 119 pixels, so blurring from scaling and JPEG does not reach them.
    EXPECT_EQ(colourAt(out.image, 1919 - 20, 475 - 20), Colour::green);
}

TEST(ImageCompressor, EdgeCasesOfScaleResolutionAndFormats)
{
    struct Case
    {
        const char *name;
        Bytes input;
        CompressionOptions options;
        ImageFormat format;
        std::int64_t width, height;
        // Empty where the case makes no claim about resolution; the check is then skipped.
        std::optional<double> dpi; // as read back from the output
    };
    const Image small = corners(64, 40);
    // The expected numbers follow from the limit. halfScale turns 64 × 40 into 32 × 20 and 144 dpi
    // into 72, but does not take 72 down to 36, and a side of 1 does not drop to 0. width1280
    // scales 2000 × 100 by 0.64 to 1280 × 64 and leaves the resolution alone.
    const Case cases[] = {
        {"halfScale halves 144 dpi", pngWithDpi(small, 144), options(OutputFormat::png, MaxDimensions::halfScale),
         ImageFormat::png, 32, 20, 72},
        {"halfScale keeps 72 dpi", pngWithDpi(small, 72), options(OutputFormat::png, MaxDimensions::halfScale),
         ImageFormat::png, 32, 20, 72},
        {"width1280 never changes dpi", pngWithDpi(corners(2000, 100), 144),
         options(OutputFormat::png, MaxDimensions::width1280), ImageFormat::png, 1280, 64, 144},
        {"1x1 under halfScale stays 1x1", pngWithDpi(corners(1, 1), 72),
         options(OutputFormat::png, MaxDimensions::halfScale), ImageFormat::png, 1, 1, 72},
        {"stripping still writes the dpi", pngWithDpi(small, 144), options(OutputFormat::jpeg), ImageFormat::jpeg,
         64, 40, 144},
        {"PNG to WebP", encodePNG(small), options(OutputFormat::webp), ImageFormat::webp, 64, 40, std::nullopt},
        {"keepOriginal on TIFF", encodeTIFF({TIFFPage{.image = small}}), options(), ImageFormat::tiff, 64, 40,
         std::nullopt},
        {"keepOriginal on WebP", encodeWebP(small), options(), ImageFormat::webp, 64, 40, std::nullopt},
        {"HEIC to PNG", encodeHEIC(small, 1, {}), options(OutputFormat::png), ImageFormat::png, 64, 40,
         std::nullopt},
        {"HEIC to JPEG", encodeHEIC(small, 1, {}), options(OutputFormat::jpeg), ImageFormat::jpeg, 64, 40,
         std::nullopt},
        {"HEIC to WebP", encodeHEIC(small, 1, {}), options(OutputFormat::webp), ImageFormat::webp, 64, 40,
         std::nullopt},
        {"HEIC kept as HEIC", encodeHEIC(small, 1, {}), options(), ImageFormat::heic, 64, 40, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty input means the fixture could not be encoded. Stopping here keeps that apart
        // from a fault in the engine, which would report empty input as unreadable.
        ASSERT_FALSE(c.input.empty());
        const auto result = compress(c.input, c.options);
        ASSERT_TRUE(result) << int(result.error());
        EXPECT_EQ(result->format, c.format);
        EXPECT_EQ(result->pixelWidth, c.width);
        EXPECT_EQ(result->pixelHeight, c.height);
        const Decoded out = decode(result->data);
        // The format field is what the engine claims; this checks that the bytes really are of
        // that type.
        EXPECT_EQ(out.type, std::string(c.format.typeIdentifier()));
        EXPECT_EQ(out.image.width, c.width);
        EXPECT_EQ(out.image.height, c.height);
        if (c.dpi) {
            // Ends the test if the output has no resolution, before the next line dereferences it.
            ASSERT_TRUE(out.properties.dpiWidth);
            // File formats round the resolution. PNG stores whole pixels per metre, so 144 dpi
            // becomes 5669 and reads back as 143.99.
            EXPECT_NEAR(*out.properties.dpiWidth, *c.dpi, 0.05);
        }
    }
}

TEST(ImageCompressor, HeicKeptAsHeicKeepsProfileMetadataAndUprightness)
{
    // An untransformed HEIC is re-encoded from its own planes, a rotated one from pixels turned
    // upright. Either way the ICC profile (the colour space, kept even when stripping) and, unless
    // stripped, the EXIF data come through, and the output shows as the input did with nothing
    // left to rotate.
    const Image stored = corners(128, 64);
    // A real profile is borrowed from a corpus JPEG and compared byte for byte later. It must not
    // be empty, or a lost profile would equal the expected one.
    const Bytes icc =
        ImageSource::create(readFile(corpusPath("metadata/ExifTool.jpg")))->properties(0)->iccProfile;
    ASSERT_FALSE(icc.empty());
    const struct
    {
        const char *name;
        // Orientation 1 leaves the 128 × 64 picture as it is; 6 makes it display as 64 × 128,
        // hence the swapped sizes in the rotated cases.
        int orientation;
        bool strip;
        std::int64_t width, height;
    } cases[] = {{"untransformed", 1, false, 128, 64}, {"untransformed, stripped", 1, true, 128, 64},
        {"rotated", 6, false, 64, 128}, {"rotated, stripped", 6, true, 64, 128}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = encodeHEIC(stored, c.orientation, exifWithOrientation(c.orientation), icc);
        // Skipping returns from the whole test, not just from this case.
        if (input.empty())
            GTEST_SKIP() << "libheif has no HEVC encoder here";
        const auto result =
            compress(input, options(OutputFormat::keepOriginal, MaxDimensions::original, c.strip));
        ASSERT_TRUE(result) << int(result.error());
        EXPECT_EQ(result->format, ImageFormat::heic);
        EXPECT_EQ(result->pixelWidth, c.width);
        EXPECT_EQ(result->pixelHeight, c.height);
        const Decoded out = decode(result->data);
        EXPECT_EQ(out.image.width, c.width);
        EXPECT_EQ(out.image.height, c.height);
        EXPECT_EQ(out.properties.iccProfile, icc);
        // The Make tag stands for the EXIF data as a whole. Both sides are booleans, so the tag
        // must be present when metadata is kept and absent when it is stripped.
        EXPECT_EQ(out.properties.metadata.exif.findKey(Exiv2::ExifKey("Exif.Image.Make"))
                != out.properties.metadata.exif.end(),
            !c.strip);
        // No rotation, mirroring or crop in the output: it gives its own planes back.
        const auto again = ImageSource::create(result->data)->createImageForReencoding(0);
        ASSERT_TRUE(again);
        EXPECT_TRUE(std::holds_alternative<PlanarImage>(*again));
        // The last column and row. Points 5 pixels in from the edges are inside the corner blocks,
        // which are at least 16 pixels a side in both shapes.
        const int w = int(c.width) - 1, h = int(c.height) - 1;
        if (c.orientation == 1) {
            EXPECT_EQ(colourAt(out.image, 5, 5), Colour::red);
            EXPECT_EQ(colourAt(out.image, w - 5, 5), Colour::green);
            EXPECT_EQ(colourAt(out.image, 5, h - 5), Colour::blue);
        } else { // a quarter turn clockwise: stored bottom-left shows top-left
            EXPECT_EQ(colourAt(out.image, 5, 5), Colour::blue);
            EXPECT_EQ(colourAt(out.image, w - 5, 5), Colour::red);
            EXPECT_EQ(colourAt(out.image, w - 5, h - 5), Colour::green);
        }
    }
}

TEST(ImageCompressor, TiffStaysLzwAndWebPStaysLossy)
{
    const Image image = corners(48, 32);
    const auto tiff = compress(encodeTIFF({TIFFPage{.image = image}}), options());
    ASSERT_TRUE(tiff);
    const std::string tags = exiftool(tiff->data);
    // Compression 5 is LZW in TIFF, and predictor 2 stores the differences between neighbouring
    // pixels in a row.
    EXPECT_TRUE(has(tags, "Compression                     : 5")) << tags;
    EXPECT_TRUE(has(tags, "Predictor                       : 2")) << tags;

    const auto webp = compress(encodeWebP(image), options());
    ASSERT_TRUE(webp);
    // Built from a range, so zero bytes in the file do not end the string. "VP8 " with its
    // trailing space names the lossy chunk, "VP8L" the lossless one.
    const std::string riff(webp->data.begin(), webp->data.end());
    EXPECT_TRUE(has(riff, "VP8 "));
    EXPECT_FALSE(has(riff, "VP8L"));
}

TEST(ImageCompressor, TransparencyBecomesWhiteInJpeg)
{
    // Left half opaque red, right half fully transparent.
    const Image rgba = makeImage(40, 20, 4, 8, [](int x, int, int c) -> unsigned {
        // The transparent half holds zeros in its colour channels too. Dropping the alpha channel
        // would leave it black; it turns white just when the picture is blended over white.
        if (x < 20)
            return c == 0 || c == 3 ? 255 : 0;
        return 0;
    });
    const auto result = compress(encodePNG(rgba), options(OutputFormat::jpeg));
    ASSERT_TRUE(result);
    const Decoded out = decode(result->data);
    ASSERT_FALSE(out.image.hasAlpha());
    // Both points are well away from the edge at x = 20, where JPEG smears the two halves into
    // each other.
    EXPECT_EQ(colourAt(out.image, 5, 10), Colour::red);
    EXPECT_EQ(colourAt(out.image, 35, 10), Colour::white);
}

TEST(ImageCompressor, WebPFromAnImageNoLongerNeededIsTheSameFile)
{
    // The engine hands its decoded image over to the WebP encoder, which draws the raster in the
    // image's own memory or passes 8-bit RGB rows straight to libwebp: the file must be exactly
    // the one drawn from a copy, whatever the layout.
    const Bytes icc =
        ImageSource::create(readFile(corpusPath("metadata/ExifTool.jpg")))->properties(0)->iccProfile;
    // Draws a 97 × 61 test image in the given layout, with colour and alpha varying from pixel to
    // pixel so that a mix-up of channels, rows or alpha handling changes the encoded bytes.
    const auto layout = [&](int channels, int bits, bool premultiplied, bool profile) {
        Image image = makeImage(97, 61, channels, bits, [&](int x, int y, int c) -> unsigned {
            const unsigned top = bits == 8 ? 255 : 65535;
            const bool alpha = (channels == 2 || channels == 4) && c == channels - 1;
            // The remainder runs from 0 to 96, so alpha covers the full range from transparent to
            // opaque; at 8 bits a remainder of 48 gives 255 × 48 / 96 = 127.
            const unsigned a = unsigned(std::uint64_t(top) * unsigned((x * 3 + y) % 97) / 96);
            const unsigned v = unsigned(std::uint64_t(top) * unsigned((x * 5 + y * 7 + c * 40) % 256) / 255);
            // Premultiplied colour is scaled by alpha and so never exceeds it: at 8 bits a value
            // of 200 under alpha 127 is stored as 99.
            return alpha ? a : premultiplied ? unsigned(std::uint64_t(v) * a / top) : v;
        });
        // The flag has to agree with the pixels written above, because it tells later code whether
        // the colours must be divided by alpha again.
        image.premultiplied = premultiplied;
        if (profile)
            image.iccProfile = icc;
        return image;
    };
    const struct
    {
        const char *name;
        Image image;
    } cases[] = {
        {"RGB", layout(3, 8, false, false)},
        {"RGB with a profile", layout(3, 8, false, true)},
        {"RGBA", layout(4, 8, false, false)},
        {"RGBA premultiplied", layout(4, 8, true, false)},
        {"RGBA with a profile", layout(4, 8, false, true)},
        {"16-bit RGB", layout(3, 16, false, false)},
        {"16-bit RGBA", layout(4, 16, false, false)},
        {"grey", layout(1, 8, false, false)},
        {"grey and alpha", layout(2, 8, false, false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reference: a raster drawn beside the image, its alpha made straight.
        std::optional<RGBABitmap> raster = RGBABitmap::create(c.image);
        ASSERT_TRUE(raster);
        // libwebp takes straight alpha, so premultiplied colours would come out too dark.
        raster->unpremultiply();
        const auto copied = WebPEncoder::encode(
            raster->pixels(), raster->width(), raster->height(), raster->bytesPerRow(), true, 0.8);
        // The table is const and the encoder consumes its argument, so it gets a copy of its own
        // to overwrite.
        Image handedOver = c.image;
        // The quality must equal the 0.8 used for the reference, or the two files would differ for
        // that reason alone.
        const auto consumed = ImageCompressor::encodeWebP(std::move(handedOver), 0.8);
        ASSERT_TRUE(copied && consumed);
        EXPECT_EQ(*consumed, *copied);
    }
}

TEST(ImageCompressor, WebPRefusesSidesOf16384)
{
    // WebP stores a side in 14 bits, so 16384 is the first size that does not fit. One row is
    // enough to test it and keeps the image small.
    const Image wide = makeImage(16384, 1, 3, 8, [](int x, int, int) -> unsigned { return x & 0xff; });
    const auto tooWide = compress(encodePNG(wide), options(OutputFormat::webp));
    ASSERT_FALSE(tooWide);
    // The input itself is readable and within the engine's own limits. What fails is the chosen
    // output, so the error is encodingFailed and not tooLarge.
    EXPECT_EQ(tooWide.error(), CompressionError::encodingFailed);

    // The largest side that fits must still pass, which pins the limit from both sides.
    const Image widest = makeImage(16383, 1, 3, 8, [](int x, int, int) -> unsigned { return x & 0xff; });
    EXPECT_TRUE(compress(encodePNG(widest), options(OutputFormat::webp)));
}

TEST(ImageCompressor, RefusesWhatItMustNotTouch)
{
    const Image frame = corners(16, 16, 4);
    // Differs from the first frame, so the animation really has two distinct pictures. The
    // brightest value is 15 × 15 = 225, which fits in 8 bits.
    const Image otherFrame = makeImage(16, 16, 4, 8, [](int x, int, int c) -> unsigned { return c == 3 ? 255 : x * 15; });
    // A case below cuts 12 bytes off the end, exactly the closing IEND chunk: 4 bytes each for
    // length, type and checksum, with no data. All the pixel data is still there, yet the file
    // must be refused as incomplete.
    const Bytes png = encodePNG(corners(32, 32));
    const Bytes jpeg = readFile(corpusPath("jpeg/testorig.jpg"));
    const Bytes heic = readFile(corpusPath("heif/example.heic"));
    // Damaged as a failing disk leaves a file: whole in its structure, its middle fifth zeros.
    Bytes zeroed = readFile(corpusPath("jpeg/testimgari.jpg"));
    // For a file of 1000 bytes this clears bytes 400 to 599 and leaves both the headers and the
    // end marker in place.
    std::fill(zeroed.begin() + std::ptrdiff_t(zeroed.size() * 2 / 5),
        zeroed.begin() + std::ptrdiff_t(zeroed.size() * 3 / 5), std::uint8_t(0));
    const struct
    {
        const char *name;
        Bytes input;
        CompressionError error;
    } cases[] = {
        {"GIF", readFile(corpusPath("metadata/GIF.gif")), CompressionError::unsupportedFormat},
        {"AVIF", readFile(corpusPath("heif/example.avif")), CompressionError::unsupportedFormat},
        {"BMP", readFile(corpusPath("jpeg/shira_bird8.bmp")), CompressionError::unsupportedFormat},
        {"APNG", encodeApng(frame, 2), CompressionError::multipleFrames},
        {"animated WebP", encodeAnimatedWebP({frame, otherFrame}), CompressionError::multipleFrames},
        {"two-page TIFF", encodeTIFF({TIFFPage {.image = frame}, TIFFPage {.image = frame}}),
            CompressionError::multipleFrames},
        // Two top-level images of the same size: a collection, not one photo.
        {"HEIF with two images", heic, CompressionError::multipleFrames},
        {"PNG cut before its end chunk", Bytes(png.begin(), png.end() - 12), CompressionError::unreadable},
        {"JPEG cut in its scan", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3),
            CompressionError::unreadable},
        // Complete to the structural check, damaged to libjpeg, which would fill in grey.
        {"JPEG cut at 60 %, end marker put back", HostileImages::cutJPEG(jpeg, 0.6),
            CompressionError::unreadable},
        {"JPEG headers without data", HostileImages::jpegWithoutData(640, 480), CompressionError::unreadable},
        // libjpeg decodes the zeros and only warns of the data it then finds in excess.
        {"JPEG photo with a zeroed middle", zeroed, CompressionError::unreadable},
        {"HEIC cut short", Bytes(heic.begin(), heic.begin() + heic.size() / 2), CompressionError::unreadable},
        {"no image at all", Bytes(1000, 0x41), CompressionError::unreadable},
        {"nothing", Bytes {}, CompressionError::unreadable},
        {"12-bit JPEG", readFile(corpusPath("jpeg/monkey12.jpg")), CompressionError::unreadable},
    };
    for (const auto &c : cases) {
        // The output is PNG in each case, so a refusal comes from the input and not from a format
        // that could not be written.
        const auto result = compress(c.input, options(OutputFormat::png));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
}

TEST(ImageCompressor, MissingAndSpecialFilesAreUnreadable)
{
    // These cases use the overload that takes a path, since what is tested is how the file is
    // opened. The folder itself serves as the case of a directory.
    velmora::test::TemporaryFolder folder;
    EXPECT_EQ(ImageCompressor::compress(std::filesystem::path(folder.path() + "/none.png"), options()).error(),
              CompressionError::unreadable);
    EXPECT_EQ(ImageCompressor::compress(std::filesystem::path(folder.path()), options()).error(),
              CompressionError::unreadable);
    // A FIFO named like an image must not block the worker.
    const std::string fifo = folder.path() + "/pipe.png";
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so an engine that opened it like a plain file would hang this test instead of failing
    // it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ImageCompressor::compress(std::filesystem::path(fifo), options()).error(),
              CompressionError::unreadable);
}

TEST(ImageCompressor, MetadataIsStrippedOrCarriedOverWithoutOrientation)
{
    struct Case
    {
        const char *file;
        OutputFormat format;
        std::vector<std::string> keptGroups; // present when metadata is kept, absent when stripped
    };
    const Case cases[] = {
        {"metadata/GPS.jpg", OutputFormat::keepOriginal, {"[GPS]", "[IPTC]", "[ExifIFD]"}},
        {"metadata/IPTC.jpg", OutputFormat::keepOriginal, {"[IPTC]"}},
        {"metadata/XMP.jpg", OutputFormat::keepOriginal, {"[XMP-dc]", "[ExifIFD]"}},
        {"metadata/ExifTool.tif", OutputFormat::jpeg, {"[IPTC]", "[IFD0]"}},
        {"metadata/ExifTool.tif", OutputFormat::keepOriginal, {"[IPTC]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " → " + std::string(c.format.rawValue()));
        const Bytes input = readFile(corpusPath(c.file));
        // Tags of the untouched input. Some checks below apply just when the source had the tag,
        // as not all of these files carry a profile or a position.
        const std::string source = exiftool(input);

        const auto stripped = compress(input, options(c.format, MaxDimensions::original, true));
        ASSERT_TRUE(stripped);
        const std::string bare = exiftool(stripped->data);
        // The whole list is checked for each file, not just its own kept groups, so stripping must
        // leave none of them behind.
        for (const char *group : {"[GPS]", "[IPTC]", "[ExifIFD]", "[XMP-dc]"})
            EXPECT_FALSE(has(bare, group)) << group << "\n" << bare;
        EXPECT_TRUE(has(bare, "XResolution")) << bare; // the resolution stays
        if (has(source, "[ICC_Profile]")) {
            EXPECT_TRUE(has(bare, "[ICC_Profile]")) << bare; // the colour space stays
        }

        const auto kept = compress(input, options(c.format, MaxDimensions::original, false));
        ASSERT_TRUE(kept);
        const std::string full = exiftool(kept->data);
        for (const std::string &group : c.keptGroups)
            EXPECT_TRUE(has(full, group)) << group << "\n" << full;
        if (has(source, "GPSLatitude")) {
            EXPECT_TRUE(has(full, "GPSLatitude")) << full;
        }
        // The tag may be missing; if it is there it must be 1, because the pixels are already
        // upright. The -n flag makes exiftool print the number and not a phrase.
        if (has(full, "Orientation")) {
            EXPECT_TRUE(has(full, "Orientation                     : 1")) << full;
        }
        // The source TIFF's compression tag is never carried into a JPEG's EXIF.
        if (c.format == OutputFormat::jpeg) {
            EXPECT_FALSE(has(full, "[IFD0]         Compression")) << full;
        }
    }
}

TEST(ImageCompressor, PngTakesThePaletteRouteOnlyWhenItHoldsUp)
{
    // Few colours: exact palette at balanced, lossless at highQuality (which keeps 8-bit RGB).
    const Image flat = corners(120, 80);
    const auto balanced = compress(encodePNG(flat), options(OutputFormat::png));
    ASSERT_TRUE(balanced);
    const std::string balancedTags = exiftool(balanced->data);
    // PNG colour type 3 is a palette and 2 is plain RGB. The picture has just four colours, so a
    // palette can hold it without loss.
    EXPECT_TRUE(has(balancedTags, "ColorType                       : 3")) << balancedTags;

    const auto lossless = compress(encodePNG(flat), options(OutputFormat::png, MaxDimensions::original, true,
                                                            CompressionPreset::highQuality));
    ASSERT_TRUE(lossless);
    EXPECT_TRUE(has(exiftool(lossless->data), "ColorType                       : 2"));
    const Decoded out = decode(lossless->data);
    // Exact equality, not likeness: the highQuality route must return the same samples in the same
    // layout.
    EXPECT_EQ(out.image.pixels, flat.pixels);

    // A palette PNG carries no EXIF or GPS even with metadata kept.
    const auto palette = compress(readFile(corpusPath("metadata/GPS.jpg")),
                                  options(OutputFormat::png, MaxDimensions::original, false));
    ASSERT_TRUE(palette);
    const std::string tags = exiftool(palette->data);
    // Whether a photo ends up with a palette depends on how well one fits it, so the metadata
    // checks apply just when the output has one.
    if (has(tags, "ColorType                       : 3")) {
        EXPECT_FALSE(has(tags, "[GPS]")) << tags;
        EXPECT_FALSE(has(tags, "[ExifIFD]")) << tags;
    }
}
