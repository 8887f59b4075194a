// The way out: a file that is being compressed when the application quits is finished, placed and
// recorded before prepareToQuit() reports done, for watched folders and Quick Drop alike.
#include "app/AppState.h"

#include "app/AppStateTestSupport.h"
#include "engine/ImageCompressor.h"

#include <QJsonArray>

#include <atomic>
#include <semaphore>

using namespace velmora;
using namespace velmora::test;
namespace stdfs = std::filesystem;

namespace {

// The engine, held at its start until the test lets it go: the file is "being processed" for as
// long as the test needs.
class HeldCompressor
{
public:
    FileProcessor::Compressor compressor()
    {
        return [this](std::span<const std::uint8_t> bytes, const CompressionOptions &options) {
            m_started.release();
            m_release.acquire();
            return ImageCompressor::compress(bytes, options);
        };
    }
    bool waitUntilStarted() { return m_started.try_acquire_for(10s); }
    void release(int files = 1) { m_release.release(files); }

private:
    std::counting_semaphore<> m_started {0};
    std::counting_semaphore<> m_release {0};
};

class AppStateQuitTest : public AppStateTest
{ };

TEST_F(AppStateQuitTest, AWatchedFileBeingProcessedIsRecordedBeforeTheEnd)
{
    const std::string desktop = folder("Desktop");
    HeldCompressor held;
    auto state = makeState();
    state->processor().setCompressor(held.compressor());
    state->addRule(FolderRule {.path = qs(desktop), .minimumFileSizeKB = 0});
    state->start();
    ASSERT_TRUE(waitFor(state->applyRules()));

    writeCompressiblePNG(desktop + "/Screenshot 1.png", 1);
    ASSERT_TRUE(held.waitUntilStarted());
    // A second file that settles while the first is underway is left as it is.
    writeCompressiblePNG(desktop + "/Screenshot 2.png", 2);
    QTest::qWait(300);

    QFuture<void> quit = state->prepareToQuit();
    QTest::qWait(100);
    EXPECT_FALSE(quit.isFinished()) << "the file underway is not done yet";
    held.release(2);
    ASSERT_TRUE(waitFor(quit));

    ASSERT_EQ(state->activity().size(), 1);
    EXPECT_EQ(state->activity().first().originalPath, desktop + "/Screenshot 1.png");
    EXPECT_TRUE(stdfs::exists(desktop + "/Screenshot 1-min.png"));
    EXPECT_EQ(storedJSON("activity.json").array().size(), 1);
    EXPECT_EQ(storedJSON("stats.json")["totalImages"].toInteger(), 1);

    // Nothing is picked up any more: not the waiting file, not a new one, not after re-applying.
    writeCompressiblePNG(desktop + "/Screenshot 3.png", 3);
    state->resume();
    QTest::qWait(500);
    EXPECT_EQ(state->activity().size(), 1);
    EXPECT_FALSE(stdfs::exists(desktop + "/Screenshot 2-min.png"));
    EXPECT_FALSE(stdfs::exists(desktop + "/Screenshot 3-min.png"));
}

TEST_F(AppStateQuitTest, AQuickDropEndsAfterTheFileItIsOnAndRecordsIt)
{
    const std::string drop = folder("drop");
    QStringList files;
    for (int i = 1; i <= 3; ++i) {
        const std::string path = drop + "/shot " + std::to_string(i) + ".png";
        writeCompressiblePNG(path, unsigned(i));
        files.append(qs(path));
    }
    const std::vector<std::uint8_t> untouched = readBytes(files.at(1).toStdString());
    HeldCompressor held;
    auto state = makeState();
    state->processor().setCompressor(held.compressor());
    state->start();

    state->compressDropped(fileURLs(files));
    ASSERT_TRUE(held.waitUntilStarted());
    QFuture<void> quit = state->prepareToQuit();
    QTest::qWait(100);
    EXPECT_FALSE(quit.isFinished());
    held.release(3);
    ASSERT_TRUE(waitFor(quit));

    ASSERT_EQ(state->activity().size(), 1);
    EXPECT_EQ(state->activity().first().originalPath, files.at(0).toStdString());
    EXPECT_EQ(storedJSON("activity.json").array().size(), 1);
    EXPECT_FALSE(state->isCompressingDrop());
    EXPECT_EQ(readBytes(files.at(1).toStdString()), untouched);
    EXPECT_FALSE(stdfs::exists(drop + "/shot 2-min.png"));
    // A drop after the end has begun starts nothing.
    EXPECT_TRUE(state->compressDropped(fileURLs(files)).isFinished());
    EXPECT_FALSE(state->isCompressingDrop());
}

TEST_F(AppStateQuitTest, WithNothingUnderwayTheEndComesAtOnce)
{
    auto state = makeState();
    state->start();
    QFuture<void> quit = state->prepareToQuit();
    EXPECT_TRUE(waitFor(quit, 2s));
    // Before start there is no pipeline to wait for either.
    auto idle = makeState();
    EXPECT_TRUE(waitFor(idle->prepareToQuit(), 2s));
}

} // namespace
