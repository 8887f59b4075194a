/*
 * Runs real JPEG files through the thumbnailer and checks the size, orientation and sharing of the
 * images it returns. Each test writes its input into a temporary folder, requests a thumbnail as a
 * future and waits for it with a time limit. The thumbnail cache outlives a single test, so the
 * fixture empties it before and after each one.
 */
#include "app/Thumbnailer.h"

#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace Thumbnailer = velmora::Thumbnailer;

namespace {

std::string corpusJPEG()
{
    return velmora::test::readText(std::string(VELMORA_CORPUS_DIR) + "/jpeg/testorig.jpg");
}

// The JPEG with an EXIF APP1 segment saying "rotate 90° clockwise to view" (orientation 6),
// inserted after its JFIF segment.
std::string withOrientation6(const std::string &jpeg)
{
    // The explicit length keeps the embedded NULs, which would otherwise end the string after
    // "II*". The 26 bytes are 8 of header, 2 of entry count, 12 of entry and 4 of next-IFD offset.
    const std::string tiff("II*\0\x08\0\0\0" // little-endian header, IFD at 8
                           "\x01\0" // one entry
                           "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0" // Orientation, SHORT, 1, 6
                           "\0\0\0\0", // no next IFD
        26);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, written
    // high byte first.
    const std::size_t length = payload.size() + 2;
    const std::string app1 = std::string("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload;
    // Offset 2 is just past the start-of-image marker. If a JFIF segment follows, its length sits
    // at offsets 4 and 5 and counts from 4, so a length of 16 puts the insertion at 20. The casts
    // keep bytes above 0x7f from turning negative.
    std::size_t insertAt = 2;
    if (jpeg.compare(2, 2, "\xff\xe0") == 0)
        insertAt = 4 + ((std::uint8_t(jpeg[4]) << 8) | std::uint8_t(jpeg[5]));
    return jpeg.substr(0, insertAt) + app1 + jpeg.substr(insertAt);
}

std::optional<QImage> await(QFuture<std::optional<QImage>> future)
{
    // Waiting this way keeps the event loop running. After a timeout the result must not be read,
    // since result() would block until the future finishes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    return future.isFinished() ? future.result() : std::nullopt;
}

class ThumbnailerTest : public ::testing::Test
{
protected:
    void SetUp() override { Thumbnailer::clearCache(); }
    void TearDown() override { Thumbnailer::clearCache(); }

    QString write(const char *name, const std::string &bytes)
    {
        velmora::test::writeText(m_folder / name, bytes);
        return QString::fromStdString(m_folder / name);
    }

    velmora::test::TemporaryFolder m_folder;
};

TEST_F(ThumbnailerTest, RequestsForOnePathShareOneDecodedImage)
{
    const QString path = write("testorig-min.jpg", corpusJPEG()); // 227 × 149
    QFuture<std::optional<QImage>> first = Thumbnailer::thumbnail(path, 96);
    QFuture<std::optional<QImage>> second = Thumbnailer::thumbnail(path, 96); // while the first decodes
    const std::optional<QImage> a = await(first);
    const std::optional<QImage> b = await(second);
    ASSERT_TRUE(a && b);
    // The longer side becomes 96 and the other follows: 149 × 96 / 227 is about 63. These are
    // device pixels, so the ratio of 2 leaves the size unchanged.
    EXPECT_EQ(a->size(), QSize(96, 63));
    EXPECT_EQ(a->devicePixelRatio(), 2.0);
    // Copies of a QImage share their key, whereas two separate decodes would have different ones.
    EXPECT_EQ(a->cacheKey(), b->cacheKey());

    // Asking again answers at once from the cache, even after the file went away.
    std::filesystem::remove(path.toStdString());
    QFuture<std::optional<QImage>> later = Thumbnailer::thumbnail(path, 96);
    ASSERT_TRUE(later.isFinished());
    ASSERT_TRUE(later.result());
    EXPECT_EQ(later.result()->cacheKey(), a->cacheKey());
}

TEST_F(ThumbnailerTest, ThumbnailIsUpright)
{
    const QString path = write("rotated.jpg", withOrientation6(corpusJPEG()));
    const std::optional<QImage> image = await(Thumbnailer::thumbnail(path, 96));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(63, 96));
}

TEST_F(ThumbnailerTest, FailureIsNotCached)
{
    EXPECT_FALSE(await(Thumbnailer::thumbnail(QString::fromStdString(m_folder / "missing.png"), 96)));

    const QString path = write("later.jpg", "not an image yet");
    EXPECT_FALSE(await(Thumbnailer::thumbnail(path, 96)));
    // The path stays the same, so a remembered failure would be returned here instead of the new
    // image.
    write("later.jpg", corpusJPEG());
    const std::optional<QImage> image = await(Thumbnailer::thumbnail(path, 96));
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isNull());
}

} // namespace
