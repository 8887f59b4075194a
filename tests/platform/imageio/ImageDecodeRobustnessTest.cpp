#include "support/AllocationProbe.h"
#include "support/HostileImages.h"
#include "support/ImageFixtures.h"

#include "platform/imageio/ImageSource.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

using namespace velmora::imageio;
using namespace velmora::imageio::test;
namespace AllocationProbe = velmora::test::AllocationProbe;

namespace {

// Everything a caller may ask of a source; nothing may crash, hang or throw.
void exercise(std::span<const std::uint8_t> bytes)
{
    const auto source = ImageSource::create(bytes);
    if (!source)
        return;
    (void)source->type();
    const std::size_t count = std::min<std::size_t>(source->count(), 2);
    for (std::size_t i = 0; i < count; ++i) {
        (void)source->properties(i);
        if (auto image = source->createImage(i)) {
            EXPECT_GT(image->width, 0);
            EXPECT_EQ(image->pixels.size(), image->bytesPerRow() * std::size_t(image->height));
        }
        if (auto thumbnail = source->createThumbnail(i, 64, true)) {
            EXPECT_LE(std::max(thumbnail->width, thumbnail->height), 64);
        }
    }
    (void)source->properties(count + 5);
    (void)source->createImage(count + 5);
}

void exerciseFolder(std::string_view folder, bool truncate)
{
    const auto files = corpusFiles(folder);
    ASSERT_FALSE(files.empty()) << folder;
    for (const auto &path : files) {
        SCOPED_TRACE(path.string());
        const std::vector<std::uint8_t> bytes = readFile(path);
        if (!truncate) {
            exercise(bytes);
            continue;
        }
        for (int tenth = 0; tenth < 10; ++tenth)
            exercise(std::span(bytes).first(bytes.size() * tenth / 10));
    }
}

// Whether a request was refused for the reason given.
template<typename T>
::testing::AssertionResult refusedAs(const DecodeResult<T> &result, DecodeError::Kind why)
{
    if (result)
        return ::testing::AssertionFailure() << "not refused";
    if (result.error().kind != why)
        return ::testing::AssertionFailure() << "refused as " << result.error().describe();
    return ::testing::AssertionSuccess() << result.error().describe();
}

// The file with its middle fifth zeroed, as a failing disk or a broken copy leaves it.
std::vector<std::uint8_t> zeroedMiddle(std::vector<std::uint8_t> bytes)
{
    std::fill(bytes.begin() + std::ptrdiff_t(bytes.size() * 2 / 5),
        bytes.begin() + std::ptrdiff_t(bytes.size() * 3 / 5), std::uint8_t(0));
    return bytes;
}

// An RGB image as a JPEG-compressed TIFF the way cameras and tiffcp write one: YCbCr, strips of 16
// rows, the tables in the directory. Also where the middle strip's data lies.
struct JPEGTIFF
{
    std::vector<std::uint8_t> bytes;
    std::size_t middleStrip = 0; // offset
    std::size_t middleStripLength = 0;
};

JPEGTIFF jpegTIFF(const Image &rgb)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("velmora-jpeg-tiff-" + std::to_string(::getpid()) + ".tif");
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    EXPECT_TRUE(tif);
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(rgb.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(rgb.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
    for (std::int32_t y = 0; y < rgb.height; ++y)
        TIFFWriteScanline(tif, const_cast<std::uint8_t *>(rgb.pixels.data() + y * rgb.bytesPerRow()), y, 0);
    TIFFClose(tif);
    JPEGTIFF out;
    if (TIFF *written = TIFFOpen(path.c_str(), "r")) {
        const tstrip_t middle = TIFFNumberOfStrips(written) / 2;
        out.middleStrip = std::size_t(TIFFGetStrileOffset(written, middle));
        out.middleStripLength = std::size_t(TIFFGetStrileByteCount(written, middle));
        TIFFClose(written);
    }
    out.bytes = readFile(path);
    std::filesystem::remove(path);
    return out;
}

// A real JPEG whose frame header is rewritten to claim another size.
std::vector<std::uint8_t> jpegWithHeader(std::uint16_t width, std::uint16_t height)
{
    std::vector<std::uint8_t> bytes = encodeJPEG(makeImage(16, 16, 3, 8, [](int, int, int) { return 90; }));
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) {
            bytes[i + 5] = std::uint8_t(height >> 8);
            bytes[i + 6] = std::uint8_t(height);
            bytes[i + 7] = std::uint8_t(width >> 8);
            bytes[i + 8] = std::uint8_t(width);
            break;
        }
    return bytes;
}

} // namespace

TEST(ImageDecodeRobustness, SurvivesKnownCrashers)
{
    exerciseFolder("png/crashers", false);
    exerciseFolder("heif/malformed", false);
}

TEST(ImageDecodeRobustness, SurvivesTruncatedPng)
{
    exerciseFolder("png", true);
}
TEST(ImageDecodeRobustness, SurvivesTruncatedJpegAndMetadataFiles)
{
    exerciseFolder("jpeg", true);
    exerciseFolder("metadata", true);
}
TEST(ImageDecodeRobustness, SurvivesTruncatedHeif)
{
    exerciseFolder("heif", true);
}

TEST(ImageDecodeRobustness, RefusesOversizedImagesBeforeAllocating)
{
    const struct
    {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::int64_t width, height;
    } cases[] = {
        {"PNG wider than 65535", pngWithHeader(70000, 10), 70000, 10},
        {"PNG of 400 megapixels", pngWithHeader(20000, 20000), 20000, 20000},
        {"JPEG of 3.6 gigapixels", jpegWithHeader(60000, 60000), 60000, 60000},
        {"TIFF wider than 65535", HostileImages::tiffClaiming(70000, 1, 1, 8, 16), 70000, 1},
        {"TIFF of 400 megapixels", HostileImages::tiffClaiming(20000, 20000, 1, 8, 16), 20000, 20000},
        {"WebP of 268 megapixels", HostileImages::webpClaiming(16383, 16383, false), 16383, 16383},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto source = ImageSource::create(entry.bytes);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->count(), 1u);
        const auto props = source->properties(0);
        ASSERT_TRUE(props);
        EXPECT_EQ(props->pixelWidth, entry.width);
        EXPECT_EQ(props->pixelHeight, entry.height);
        AllocationProbe::reset();
        EXPECT_TRUE(refusedAs(source->createImage(0), DecodeError::tooLarge));
        EXPECT_TRUE(refusedAs(source->createThumbnail(0, 256, true), DecodeError::tooLarge));
        EXPECT_LT(AllocationProbe::largest(), std::size_t(16) << 20);
    }
    // Within the limits, a header whose image data cannot fill it is refused just as early.
    const auto empty = load(pngWithHeader(10000, 20000));
    AllocationProbe::reset();
    EXPECT_TRUE(refusedAs(empty->createImage(0), DecodeError::truncated));
    EXPECT_LT(AllocationProbe::largest(), std::size_t(16) << 20);

    // The longest side allowed decodes.
    for (auto [w, h] : {std::pair {65535, 1}, std::pair {1, 65535}}) {
        const auto edge =
            load(encodePNG(makeImage(w, h, 1, 8, [](int x, int y, int) { return (x + y) % 256; })));
        const auto image = edge->createImage(0);
        ASSERT_TRUE(image) << w << "x" << h;
        EXPECT_EQ(image->width, w);
        EXPECT_EQ(image->height, h);
    }
}

// Each decoder applies the limits its source was created with, not figures of its own.
TEST(ImageDecodeRobustness, DecodersApplyTheLimitsTheyAreGiven)
{
    const Image rgb =
        makeImage(40, 30, 3, 8, [](int x, int y, int c) { return (x * 5 + y * 3 + c * 40) % 256; });
    const Image grey = makeImage(40, 30, 1, 8, [](int x, int y, int) { return (x * 5 + y * 3) % 256; });
    const DecodeLimits fewerPixels {.maxPixelCount = 40 * 30 - 1};
    const DecodeLimits shorterSides {.maxSide = 39};
    const struct
    {
        const char *name;
        std::vector<std::uint8_t> bytes;
        DecodeLimits refusing;
        DecodeError::Kind why;
    } cases[] = {
        {"PNG, pixels", encodePNG(rgb), fewerPixels, DecodeError::tooLarge},
        {"PNG, sides", encodePNG(rgb), shorterSides, DecodeError::tooLarge},
        {"JPEG, pixels", encodeJPEG(rgb), fewerPixels, DecodeError::tooLarge},
        // More scans than any encoder writes are no large image but a hostile one.
        {"JPEG, progressive scans", encodeJPEG(grey, {.refinementScans = 3}), {.maxProgressiveScans = 3},
            DecodeError::corrupt},
        {"WebP, sides", encodeWebP(rgb), shorterSides, DecodeError::tooLarge},
        {"TIFF, pixels", encodeTIFF({{.image = rgb}}), fewerPixels, DecodeError::tooLarge},
        {"TIFF, libtiff's allocations", encodeTIFF({{.image = rgb}}), {.maxLibtiffAllocation = 64},
            DecodeError::overBudget},
        {"HEIC, sides", encodeHEIC(rgb, 1, {}), shorterSides, DecodeError::tooLarge},
        {"HEIC, libheif's sides", encodeHEIC(rgb, 1, {}), {.maxHEIFSide = 32}, DecodeError::tooLarge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes.empty())
            continue; // no HEVC encoder here
        const auto standard = ImageSource::create(c.bytes);
        ASSERT_TRUE(standard);
        ASSERT_TRUE(standard->createImage(0));
        const auto limited = ImageSource::create(c.bytes, c.refusing);
        ASSERT_TRUE(limited);
        EXPECT_TRUE(refusedAs(limited->createImage(0), c.why));
        EXPECT_TRUE(refusedAs(limited->createThumbnail(0, 16, true), c.why));
    }
}

TEST(ImageDecodeRobustness, SourcesOnDifferentThreadsDoNotInterfere)
{
    const std::vector<std::vector<std::uint8_t>> files = {
        readFile(corpusPath("metadata/XMP.jpg")),
        readFile(corpusPath("metadata/ExifTool.tif")),
        readFile(corpusPath("heif/example.heic")),
        readFile(corpusPath("png/pngsuite/basn6a16.png")),
        readFile(corpusPath("metadata/RIFF.webp")),
        readFile(corpusPath("metadata/ExifTool.jpg")),
    };
    auto run = [&](const std::vector<std::uint8_t> &bytes) {
        const auto source = ImageSource::create(bytes);
        const auto props = source->properties(0);
        const auto thumbnail = source->createThumbnail(0, 48, true);
        return std::pair(props ? props->metadata.xmp.count() + props->metadata.exif.count() : 0,
            thumbnail ? thumbnail->pixels : std::vector<std::uint8_t> {});
    };
    std::vector<std::pair<long, std::vector<std::uint8_t>>> expected;
    for (const auto &bytes : files)
        expected.push_back(run(bytes));

    std::atomic<int> mismatches {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < files.size(); ++i) {
                    const std::size_t f = (i + t) % files.size();
                    if (run(files[f]) != expected[f])
                        ++mismatches;
                }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// A header may claim what it likes; memory follows the data that is there. The budget here lets
// every claim through, so only the data can refuse these.
TEST(ImageDecodeRobustness, DeclaredSizesNeedTheDataToBackThem)
{
    const DecodeLimits generous {.maxDecodeBytes = std::int64_t(64) << 30};
    const struct
    {
        const char *name;
        std::vector<std::uint8_t> bytes;
        DecodeError::Kind why;
    } cases[] = {
        {"TIFF of 8000 x 8000 x 8 16-bit samples over a 50-byte strip",
            HostileImages::tiffClaiming(8000, 8000, 8, 16, 50), DecodeError::truncated},
        {"WebP header of 16000 x 16000 with alpha over zeros",
            HostileImages::webpClaiming(16000, 16000, true), DecodeError::corrupt},
        {"JPEG header of 16000 x 16000 without any data", HostileImages::jpegWithoutData(16000, 16000),
            DecodeError::corrupt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = ImageSource::create(c.bytes, generous);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->count(), 1u);
        AllocationProbe::reset();
        EXPECT_TRUE(refusedAs(source->createImage(0), c.why));
        EXPECT_TRUE(refusedAs(source->createThumbnail(0, 256, true), c.why));
        EXPECT_LT(AllocationProbe::largest(), std::size_t(16) << 20);
    }
}

// Every decoder says what a decode takes before it allocates, and keeps to the budget it is given.
TEST(ImageDecodeRobustness, DecodersSayWhatADecodeTakesAndKeepToTheBudget)
{
    const auto pattern = [](int x, int y, int c) { return (x * 7 + y * 5 + c * 60) % 256; };
    const Image rgb = makeImage(40, 30, 3, 8, pattern);
    const Image rgba = makeImage(40, 30, 4, 8, pattern);
    const Image rgb16 = makeImage(40, 30, 3, 16, [](int x, int y, int c) { return x * 1500 + y * 700 + c; });
    const Image rgba16 = makeImage(40, 30, 4, 16, [](int x, int y, int c) { return x * 1500 + y * 700 + c; });
    const Image grey = makeImage(40, 30, 1, 8, pattern);
    const Image cmyk = makeImage(40, 30, 4, 8, pattern);
    std::vector<std::uint16_t> colormap(3 * 256);
    for (std::size_t i = 0; i < colormap.size(); ++i)
        colormap[i] = std::uint16_t(i * 85);
    const struct
    {
        const char *name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"PNG, 8-bit RGB", encodePNG(rgb)},
        {"PNG, 16-bit RGBA, interlaced", encodePNG(rgba16, {.interlaced = true})},
        {"JPEG, baseline", encodeJPEG(rgb)},
        {"JPEG, progressive", encodeJPEG(grey, {.refinementScans = 1})},
        {"JPEG, CMYK", encodeJPEG(cmyk)},
        {"WebP, lossless with alpha", encodeWebP(rgba)},
        {"TIFF, RGB in strips", encodeTIFF({{.image = rgb}})},
        {"TIFF, 16-bit planar tiles", encodeTIFF({{.image = rgb16, .planar = true, .tiled = true}})},
        {"TIFF, min-is-white grey", encodeTIFF({{.image = grey, .photometric = 0}})},
        {"TIFF, CMYK", encodeTIFF({{.image = cmyk, .photometric = 5}})},
        {"TIFF, palette through the general reader",
            encodeTIFF({{.image = grey, .photometric = 3, .colormap = colormap}})},
        {"HEIC", encodeHEIC(rgb, 1, {})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes.empty())
            continue; // no HEVC encoder here
        const auto source = ImageSource::create(c.bytes);
        ASSERT_TRUE(source);
        const auto cost = source->imageCost(0);
        ASSERT_TRUE(cost);
        const auto image = source->createImage(0);
        ASSERT_TRUE(image);
        EXPECT_EQ(cost->imageBytes, std::int64_t(image->pixels.size()));
        EXPECT_GE(cost->peakBytes, cost->imageBytes);

        // Within a budget of exactly that it decodes; a byte less and it is refused, thumbnails too.
        EXPECT_TRUE(ImageSource::create(c.bytes, {.maxDecodeBytes = cost->peakBytes})->createImage(0));
        const auto tight = ImageSource::create(c.bytes, {.maxDecodeBytes = cost->peakBytes - 1});
        EXPECT_TRUE(refusedAs(tight->imageCost(0), DecodeError::overBudget));
        EXPECT_TRUE(refusedAs(tight->createImage(0), DecodeError::overBudget));
        EXPECT_TRUE(refusedAs(tight->thumbnailCost(0, 40, true), DecodeError::overBudget));
        EXPECT_TRUE(refusedAs(tight->createThumbnail(0, 40, true), DecodeError::overBudget));
    }
}

// Scans that only go over the same coefficients again are refused once they have cost a bounded
// number of passes over the image, long before the file's own count of scans runs out.
TEST(ImageDecodeRobustness, JpegDecodeWorkIsBounded)
{
    // One DC scan and 60 AC scans of 63 coefficients over every block: 3781/64 = 59.08 passes.
    const auto repeated = HostileImages::progressiveJPEGWithRepeatedScans(256, 256, 60);
    const auto source = ImageSource::create(repeated);
    ASSERT_TRUE(source);
    EXPECT_TRUE(refusedAs(source->createImage(0), DecodeError::corrupt));
    EXPECT_TRUE(refusedAs(source->createThumbnail(0, 32, true), DecodeError::corrupt));
    EXPECT_FALSE(ImageSource::create(repeated, {.maxCoefficientPasses = 59})->createImage(0));
    // The progression is valid: allowed the work, libjpeg decodes it without a warning.
    const auto image = ImageSource::create(repeated, {.maxCoefficientPasses = 60})->createImage(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(sampleAt(*image, 100, 100, 0), 128u);
}

// libjpeg fills what it could not read with grey, skips bytes it cannot place, drops a colour
// profile it cannot put together, and only warns: every such file is damaged, and refused (never
// replaced by a clean-decoding copy of itself). Warnings about header fields libjpeg reads around
// are no reason to refuse a picture.
TEST(ImageDecodeRobustness, DamagedJpegDataIsRefusedNotFilledIn)
{
    const Image photo = makeImage(
        256, 192, 3, 8, [](int x, int y, int c) { return (x * 7 + y * 13 + c * 50 + x * y % 31) % 256; });
    const std::vector<std::uint8_t> jpeg = encodeJPEG(photo);
    const std::vector<std::uint8_t> progressive = encodeJPEG(
        makeImage(256, 192, 1, 8, [](int x, int y, int) { return (x * 3 + y * 5 + x * y % 23) % 256; }),
        {.refinementScans = 1});
    std::vector<std::uint8_t> extraneous = jpeg; // more than the decoder reads ahead
    extraneous.insert(extraneous.end() - 2, 64, 0x11);
    std::vector<std::uint8_t> bogusIcc = jpeg;
    std::vector<std::uint8_t> app2 = {0xff, 0xe2, 0, 2 + 14 + 4};
    for (char ch : std::string_view("ICC_PROFILE\0", 12))
        app2.push_back(std::uint8_t(ch));
    app2.insert(app2.end(), {2, 1, 'a', 'c', 's', 'p'}); // part 2 of 1
    bogusIcc.insert(bogusIcc.begin() + 2, app2.begin(), app2.end());
    const struct
    {
        const char *name;
        std::vector<std::uint8_t> bytes;
        DecodeError::Kind why;
        const char *says; // in libjpeg's words
    } damaged[] = {
        {"cut at 60 % with the end marker put back", HostileImages::cutJPEG(jpeg, 0.6), DecodeError::corrupt,
            "premature end of data segment"},
        {"cut at 60 %",
            std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() * 6 / 10)),
            DecodeError::truncated, "Premature end of JPEG file"},
        {"progressive, cut at 60 % with the end marker put back", HostileImages::cutJPEG(progressive, 0.6),
            DecodeError::corrupt, "Corrupt JPEG data"},
        {"headers without any data", HostileImages::jpegWithoutData(256, 192), DecodeError::corrupt,
            "premature end of data segment"},
        {"bytes between the scan and the end marker", extraneous, DecodeError::corrupt,
            "extraneous bytes before marker 0xd9"},
        // Photos of the corpus whose middle fifth is zeros: libjpeg decodes the zeros as data and
        // then finds the rest of the scan in excess (arithmetic coding), or meets the end marker
        // early (Huffman coding).
        {"a photo with a zeroed middle, arithmetic-coded",
            zeroedMiddle(readFile(corpusPath("jpeg/testimgari.jpg"))), DecodeError::corrupt,
            "extraneous bytes before marker 0xd9"},
        {"a photo with a zeroed middle", zeroedMiddle(readFile(corpusPath("jpeg/testorig.jpg"))),
            DecodeError::corrupt, "premature end of data segment"},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.name);
        const auto source = ImageSource::create(c.bytes);
        ASSERT_TRUE(source);
        EXPECT_TRUE(source->properties(0));
        const auto refused = source->createImage(0);
        ASSERT_TRUE(refusedAs(refused, c.why));
        EXPECT_NE(refused.error().detail.find(c.says), std::string::npos) << refused.error().describe();
        EXPECT_TRUE(refusedAs(source->createThumbnail(0, 64, true), c.why));
    }
    // The colour profile is damaged: so are the properties, which hold it.
    const auto withBogusIcc = load(bogusIcc);
    ASSERT_TRUE(withBogusIcc);
    EXPECT_TRUE(refusedAs(withBogusIcc->properties(0), DecodeError::corrupt));
    EXPECT_TRUE(refusedAs(withBogusIcc->createImage(0), DecodeError::corrupt));

    const auto whole = load(jpeg)->createImage(0);
    ASSERT_TRUE(whole);
    std::vector<std::uint8_t> laterJfif = jpeg; // JFIF 2.01: libjpeg warns and reads on
    ASSERT_EQ(std::string_view(reinterpret_cast<const char *>(laterJfif.data()) + 6, 5),
        std::string_view("JFIF\0", 5));
    laterJfif[11] = 2;
    const auto image = load(laterJfif)->createImage(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, whole->pixels);
}

// The same for the JPEG-compressed pages of a TIFF: libtiff's JPEG codec only passes libjpeg's
// warnings on.
TEST(ImageDecodeRobustness, DamagedJpegDataInATiffIsRefused)
{
    const auto photo = load(readFile(corpusPath("jpeg/testorig.jpg")))->createImage(0);
    ASSERT_TRUE(photo);
    const JPEGTIFF tiff = jpegTIFF(*photo);
    ASSERT_GT(tiff.middleStripLength, 300u);
    const auto whole = load(tiff.bytes)->createImage(0);
    ASSERT_TRUE(whole) << whole.error().describe();
    EXPECT_EQ(whole->width, photo->width);

    // A zeroed stretch inside one strip's entropy-coded data: libjpeg only warns. And the middle
    // fifth of the file, whole strips with their headers: libjpeg gives up on them.
    std::vector<std::uint8_t> zeroedStrip = tiff.bytes;
    std::fill_n(zeroedStrip.begin() + std::ptrdiff_t(tiff.middleStrip + tiff.middleStripLength / 3),
        tiff.middleStripLength / 3, std::uint8_t(0));
    const struct
    {
        const char *name;
        std::vector<std::uint8_t> bytes;
        const char *says;
    } damaged[] = {
        {"a strip with a zeroed middle", zeroedStrip, "Corrupt JPEG data"},
        {"the file with a zeroed middle", zeroedMiddle(tiff.bytes), "JPEGLib"},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.name);
        const auto source = load(c.bytes);
        ASSERT_TRUE(source);
        EXPECT_TRUE(source->properties(0));
        const auto refused = source->createImage(0);
        ASSERT_TRUE(refusedAs(refused, DecodeError::corrupt));
        EXPECT_NE(refused.error().detail.find(c.says), std::string::npos) << refused.error().describe();
        EXPECT_TRUE(refusedAs(source->createThumbnail(0, 64, true), DecodeError::corrupt));
    }
}

// A grid that repeats one small tile is a real image; its size is what the budget weighs.
TEST(ImageDecodeRobustness, HeifGridsAreWeighedBeforeTheyAreDecoded)
{
    const std::vector<std::uint8_t> tile =
        encodeHEIC(makeImage(128, 128, 3, 8, [](int, int, int c) { return 40 + 80 * c; }), 1, {});
    if (tile.empty())
        GTEST_SKIP() << "no HEVC encoder";
    const auto small = load(HostileImages::heifGrid(tile, 300, 200));
    ASSERT_TRUE(small);
    const auto image = small->createImage(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 200);
    EXPECT_NEAR(int(sampleAt(*image, 290, 190, 2)), 200, 8);

    // 4000 x 4000 from 1024 tiles of 128 in 50 KB: 48 MB as RGB.
    const std::vector<std::uint8_t> large = HostileImages::heifGrid(tile, 4000, 4000);
    const auto limited = ImageSource::create(large, {.maxDecodeBytes = std::int64_t(64) << 20});
    ASSERT_TRUE(limited);
    const auto props = limited->properties(0);
    ASSERT_TRUE(props);
    EXPECT_EQ(props->pixelWidth, 4000);
    EXPECT_TRUE(refusedAs(limited->imageCost(0), DecodeError::overBudget));
    AllocationProbe::reset();
    EXPECT_TRUE(refusedAs(limited->createImage(0), DecodeError::overBudget));
    EXPECT_LT(AllocationProbe::largest(), std::size_t(16) << 20);

    // 3969 tiles: libheif would take seconds only to read the file, which is not handed to it.
    const std::vector<std::uint8_t> many = HostileImages::heifGrid(tile, 8000, 8000);
    const auto refused = ImageSource::create(many);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->count(), 0u);
    EXPECT_TRUE(refusedAs(refused->properties(0), DecodeError::tooLarge));
    EXPECT_EQ(ImageSource::create(many, {.maxHEIFItems = 4000})->count(), 1u);
}
