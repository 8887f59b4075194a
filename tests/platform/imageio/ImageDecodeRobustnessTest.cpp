#include "support/ImageFixtures.h"

#include "platform/imageio/ImageSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

using namespace velmora::imageio;
using namespace velmora::imageio::test;

// The largest single C++ allocation since the last reset: pixel buffers are C++ vectors, so a
// refused image must never get near the size it claims.
static std::atomic<std::size_t> g_largestAllocation {0};

void *operator new(std::size_t size)
{
    std::size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Everything a caller may ask of a source; nothing may crash, hang or throw.
void exercise(std::span<const std::uint8_t> bytes)
{
    const auto source = ImageSource::create(bytes);
    if (!source)
        return;
    (void)source->typeIdentifier();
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

void appendLe32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// A classic little-endian TIFF header for an 8-bit grey image of the given size, with one strip of
// 16 bytes: the file claims what it cannot back up.
std::vector<std::uint8_t> tiffWithHeader(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::uint16_t entries = 8;
    const std::uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
    out.push_back(entries);
    out.push_back(0);
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        out.push_back(std::uint8_t(tag));
        out.push_back(std::uint8_t(tag >> 8));
        out.push_back(std::uint8_t(type));
        out.push_back(0);
        appendLe32(out, 1);
        appendLe32(out, value);
    };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, dataOffset);
    entry(278, 4, height);
    entry(279, 4, 16);
    appendLe32(out, 0);
    out.resize(out.size() + 16, 0);
    return out;
}

// A lossless WebP header for width × height (the decoder's features come from these bytes alone).
std::vector<std::uint8_t> webpWithHeader(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> payload = {0x2f};
    appendLe32(payload, (width - 1) | (height - 1) << 14);
    payload.resize(64, 0);
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    appendLe32(out, std::uint32_t(4 + 8 + payload.size()));
    out.insert(out.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
    appendLe32(out, std::uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A real JPEG whose frame header is rewritten to claim another size.
std::vector<std::uint8_t> jpegWithHeader(std::uint16_t width, std::uint16_t height)
{
    std::vector<std::uint8_t> bytes = encodeJpeg(makeImage(16, 16, 3, 8, [](int, int, int) { return 90; }));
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
        {"TIFF wider than 65535", tiffWithHeader(70000, 1), 70000, 1},
        {"TIFF of 400 megapixels", tiffWithHeader(20000, 20000), 20000, 20000},
        {"WebP of 268 megapixels", webpWithHeader(16383, 16383), 16383, 16383},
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
        g_largestAllocation = 0;
        EXPECT_FALSE(source->createImage(0));
        EXPECT_FALSE(source->createThumbnail(0, 256, true));
        EXPECT_LT(g_largestAllocation.load(), std::size_t(16) << 20);
    }
    // Within the limits, a header whose image data cannot fill it is refused just as early.
    const auto empty = load(pngWithHeader(10000, 20000));
    g_largestAllocation = 0;
    EXPECT_FALSE(empty->createImage(0));
    EXPECT_LT(g_largestAllocation.load(), std::size_t(16) << 20);

    // The longest side allowed decodes.
    for (auto [w, h] : {std::pair {65535, 1}, std::pair {1, 65535}}) {
        const auto edge =
            load(encodePng(makeImage(w, h, 1, 8, [](int x, int y, int) { return (x + y) % 256; })));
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
    } cases[] = {
        {"PNG, pixels", encodePng(rgb), fewerPixels},
        {"PNG, sides", encodePng(rgb), shorterSides},
        {"JPEG, pixels", encodeJpeg(rgb), fewerPixels},
        {"JPEG, progressive scans", encodeJpeg(grey, {.refinementScans = 3}), {.maxProgressiveScans = 3}},
        {"WebP, sides", encodeWebP(rgb), shorterSides},
        {"TIFF, pixels", encodeTiff({{.image = rgb}}), fewerPixels},
        {"TIFF, libtiff's allocations", encodeTiff({{.image = rgb}}), {.maxLibtiffAllocation = 64}},
        {"HEIC, sides", encodeHeic(rgb, 1, {}), shorterSides},
        {"HEIC, libheif's sides", encodeHeic(rgb, 1, {}), {.maxHeifSide = 32}},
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
        EXPECT_FALSE(limited->createImage(0));
        EXPECT_FALSE(limited->createThumbnail(0, 16, true));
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
