// The client procedures libtiff reads and writes memory through: seeks as lseek does them (a file
// being written may be positioned past its end and grows there, a file being read may not), and
// a TIFF written through one file read back through another.
#include "platform/imageio/tiff/TIFFMemoryFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace velmora::imageio;

namespace {

constexpr toff_t kFailed = toff_t(-1);

// A relative offset as libtiff passes it: negative ones as their two's complement.
toff_t relative(std::int64_t offset)
{
    return static_cast<toff_t>(offset);
}

struct SeekCase
{
    const char *name;
    std::uint64_t from; // the position before the seek
    toff_t offset;
    int whence;
    toff_t expected; // the answer, and the position afterwards unless kFailed
};

void checkSeeks(TIFFMemoryFile &file, std::initializer_list<SeekCase> cases)
{
    for (const SeekCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(file.seek(c.from, SEEK_SET), c.from);
        EXPECT_EQ(file.seek(c.offset, c.whence), c.expected);
        EXPECT_EQ(file.position(), c.expected == kFailed ? c.from : c.expected);
    }
}

} // namespace

TEST(TIFFMemoryFileTest, AFileBeingReadSeeksWithinItsBytesOnly)
{
    const std::vector<std::uint8_t> data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    TIFFMemoryFile file(data);
    checkSeeks(file,
        {
            {"absolute", 0, 4, SEEK_SET, 4},
            {"forward", 4, 3, SEEK_CUR, 7},
            {"backward", 7, relative(-2), SEEK_CUR, 5},
            {"to the end", 5, 0, SEEK_END, 10},
            {"back from the end", 5, relative(-10), SEEK_END, 0},
            {"past the end", 5, 11, SEEK_SET, kFailed},
            {"past the end, relative", 9, 2, SEEK_CUR, kFailed},
            {"past the end, from the end", 5, 1, SEEK_END, kFailed},
            {"before the start", 5, relative(-6), SEEK_CUR, kFailed},
            {"an absolute offset beyond any file", 5, toff_t(-2), SEEK_SET, kFailed},
            {"an unknown whence", 5, 0, 7, kFailed},
        });

    std::uint8_t buffer[4] = {};
    ASSERT_EQ(file.seek(8, SEEK_SET), 8u);
    EXPECT_EQ(file.read(buffer, 4), 2); // short at the end
    EXPECT_EQ(buffer[1], 9);
    EXPECT_EQ(file.read(buffer, 4), 0);
    EXPECT_EQ(file.write(buffer, 1), -1);
    void *base = nullptr;
    toff_t size = 0;
    ASSERT_TRUE(file.map(&base, &size)); // in place, not a copy
    EXPECT_EQ(base, data.data());
    EXPECT_EQ(size, 10u);
}

TEST(TIFFMemoryFileTest, AFileBeingWrittenGrowsWhereItIsPositioned)
{
    TIFFMemoryFile file;
    const std::uint8_t head[] = {'I', 'I', 42, 0};
    ASSERT_EQ(file.write(head, 4), 4);
    checkSeeks(file,
        {
            {"past the end", 4, 10, SEEK_SET, 10},
            {"past the end, from the end", 0, 2, SEEK_END, 6},
            {"backward", 4, relative(-4), SEEK_CUR, 0},
            {"before the start", 4, relative(-5), SEEK_CUR, kFailed},
            {"before the start, from the end", 0, relative(-5), SEEK_END, kFailed},
        });
    EXPECT_EQ(file.size(), 4u); // seeking alone changes nothing

    // The next write extends the file; the gap reads as zeros.
    const std::uint8_t tail[] = {7, 7};
    ASSERT_EQ(file.seek(8, SEEK_SET), 8u);
    ASSERT_EQ(file.write(tail, 2), 2);
    EXPECT_EQ(std::vector<std::uint8_t>(file.bytes().begin(), file.bytes().end()),
        (std::vector<std::uint8_t> {'I', 'I', 42, 0, 0, 0, 0, 0, 7, 7}));
    void *base = nullptr;
    toff_t size = 0;
    EXPECT_FALSE(file.map(&base, &size)); // it moves as it grows
}

TEST(TIFFMemoryFileTest, WhatOneFileWritesAnotherReadsBack)
{
    TIFFMemoryFile written;
    {
        TIFFMemoryFile::Handle tif = written.open("wm");
        ASSERT_TRUE(tif);
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, 3u));
            ASSERT_TRUE(TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, 2u));
            ASSERT_TRUE(TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8));
            ASSERT_TRUE(TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1));
            ASSERT_TRUE(TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK));
            ASSERT_TRUE(TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW));
            std::uint8_t pixels[6] = {1, 2, 3, 4, 5, std::uint8_t(page)};
            ASSERT_EQ(TIFFWriteEncodedStrip(tif.get(), 0, pixels, 6), 6);
            ASSERT_TRUE(TIFFWriteDirectory(tif.get()));
        }
    }
    const std::vector<std::uint8_t> bytes = written.takeWritten();
    TIFFMemoryFile read(bytes);
    TIFFMemoryFile::Handle tif = read.open("r", 1 << 20);
    ASSERT_TRUE(tif);
    EXPECT_EQ(TIFFNumberOfDirectories(tif.get()), 2);
    ASSERT_TRUE(TIFFSetDirectory(tif.get(), 1));
    std::uint8_t pixels[6] = {};
    ASSERT_EQ(TIFFReadEncodedStrip(tif.get(), 0, pixels, 6), 6);
    EXPECT_EQ(pixels[5], 1);

    // Bytes that are no TIFF open nothing, and say nothing on stderr.
    const std::vector<std::uint8_t> noise(64, 0x5a);
    TIFFMemoryFile junk(noise);
    EXPECT_FALSE(junk.open("r"));
}
