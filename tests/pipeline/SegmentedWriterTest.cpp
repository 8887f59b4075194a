// Writers that are not done yet, with the real processor and engine, the application's timing and
// a real inotify: a multi-connection downloader fills each file out of order at its full size and
// stalls (1 s and 5 s here; VELMORA_WRITER_STALLS lists others in seconds, as the benchmark's 60),
// in every format, in a folder that replaces originals. None may be touched until its writer has
// closed it; each is then compressed once, from its whole content. So is a file a downloader
// renamed into place while it still had it open, of which no write is ever seen.
#include "pipeline/FileProcessor.h"
#include "pipeline/FileProcessorTestSupport.h"
#include "pipeline/ProcessedMarker.h"
#include "pipeline/WatchPipeline.h"
#include "pipeline/WatchPipelineTestSupport.h"
#include "support/ImageFixtures.h"
#include "support/WriterProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace velmora;
using namespace std::chrono_literals;
using test::WriterProcess;
using Step = WriterProcess::Step;
namespace stdfs = std::filesystem;
namespace fixtures = velmora::imageio::test;

namespace {

[[maybe_unused]] const auto *const qtApplication =
    ::testing::AddGlobalTestEnvironment(new test::QtApplication);

// Soft shapes with a little grain, like a photograph: every re-encoding makes it much smaller.
imageio::Image photograph(int width, int height)
{
    return fixtures::makeImage(width, height, 3, 8, [](int x, int y, int c) {
        const double wave = 127 + 100 * std::sin(x / 17.0 + c) * std::cos(y / 23.0 - c);
        return int(std::lround(wave)) + int((x * 7919 + y * 104729 + c * 31) % 9) - 4;
    });
}

struct Format
{
    const char *name;
    std::string fileName;
    test::Bytes bytes;
};

std::vector<Format> formats()
{
    const imageio::Image image = photograph(320, 240);
    std::vector<Format> all = {
        {"PNG", "shot.png", test::noisyPNG(400, 300)},
        {"JPEG", "photo.jpg", fixtures::encodeJPEG(image, {.quality = 100})},
        {"WebP", "picture.webp", fixtures::encodeWebP(image)},
        {"TIFF", "scan.tiff", fixtures::encodeTIFF({fixtures::TIFFPage {.image = image}})},
    };
    if (test::Bytes heic = fixtures::encodeHEIC(image, 1, {}); !heic.empty())
        all.push_back({"HEIC", "camera.heic", std::move(heic)});
    return all;
}

std::vector<std::chrono::seconds> stalls()
{
    std::vector<std::chrono::seconds> seconds;
    std::istringstream list(
        std::getenv("VELMORA_WRITER_STALLS") ? std::getenv("VELMORA_WRITER_STALLS") : "1,5");
    for (std::string item; std::getline(list, item, ',');)
        seconds.emplace_back(std::stol(item));
    return seconds;
}

ino_t inodeOf(const std::string &path)
{
    struct stat status
    {
    };
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

} // namespace

TEST(SegmentedWriter, AFileIsTouchedOnlyOnceItsWriterClosesItAndThenCompressedOnce)
{
    const std::vector<Format> all = formats();
    ASSERT_EQ(all.size(), 5u) << "no HEVC encoder for the HEIC fixture";
    for (const std::chrono::seconds stall : stalls()) {
        SCOPED_TRACE("stalls of " + std::to_string(stall.count()) + " s");
        test::Sandbox sandbox;
        FileProcessor processor;
        test::OutcomeLog log;
        WatchPipeline pipeline(processor, Timing {}, log);
        const std::string photos = sandbox.photos();
        ASSERT_TRUE(
            pipeline.setRules({test::ruleFor(photos, {.outputBehavior = OutputBehavior::replaceOriginal})})
                .result()
                .isEmpty());

        std::vector<std::unique_ptr<WriterProcess>> writers;
        for (const Format &format : all) {
            writers.push_back(std::make_unique<WriterProcess>(
                photos + "/" + format.fileName, WriterProcess::segmented(format.bytes, stall)));
        }
        // Written whole under a name the pipeline ignores, renamed into place, then held open.
        const test::Bytes late = test::noisyPNG(300, 200, 16, 3);
        writers.push_back(std::make_unique<WriterProcess>(photos + "/late.png.part",
            std::vector<Step> {Step::write(0, late), Step::rename(photos + "/late.png"), Step::sleep(stall),
                Step::holdOpen(), Step::close()}));
        // Each file as its writer made it (the late one once it has its name).
        std::vector<ino_t> inodes;
        for (std::size_t i = 0; i < writers.size(); ++i) {
            const bool isLate = i == all.size();
            ASSERT_TRUE(writers[i]->waitForSteps(isLate ? 2 : 0));
            inodes.push_back(inodeOf(isLate ? photos + "/late.png" : photos + "/" + all[i].fileName));
        }
        // Every file complete by now and quiet for `stall`, but still open; then longer than a
        // debounce and a stability interval.
        for (const auto &writer : writers)
            ASSERT_TRUE(writer->waitForSteps(writer.get() == writers.back().get() ? 3 : 6, stall * 3 + 30s));
        std::this_thread::sleep_for(1500ms);

        EXPECT_TRUE(log.outcomes().empty()) << "processed while still open";
        for (std::size_t i = 0; i < writers.size(); ++i) {
            const std::string path = i < all.size() ? photos + "/" + all[i].fileName : photos + "/late.png";
            EXPECT_EQ(inodeOf(path), inodes[i]) << path << " replaced while still open";
            EXPECT_FALSE(ProcessedMarker::isMarked(path)) << path;
        }
        EXPECT_EQ(test::namesIn(sandbox.trashFiles()), std::vector<std::string> {});

        for (const auto &writer : writers) {
            writer->release();
            ASSERT_TRUE(writer->waitForExit());
        }
        const auto outcomes = log.waitFor(writers.size());
        ASSERT_TRUE(outcomes) << log.outcomes().size() << " of " << writers.size() << " files came through";
        std::this_thread::sleep_for(1500ms); // room for a second, wrong, round
        EXPECT_EQ(log.outcomes().size(), writers.size()) << "each file once";

        for (std::size_t i = 0; i < writers.size(); ++i) {
            const std::string name = i < all.size() ? all[i].fileName : "late.png";
            const test::Bytes &original = i < all.size() ? all[i].bytes : late;
            SCOPED_TRACE(name);
            const auto match = std::find_if(outcomes->begin(), outcomes->end(),
                [&](const ProcessingOutcome &o) { return o.path() == photos + "/" + name; });
            ASSERT_NE(match, outcomes->end());
            const ProcessingOutcome::Compressed *compressed = match->compressed();
            ASSERT_NE(compressed, nullptr)
                << (match->failed() ? match->failed()->message.toStdString() : "skipped");
            const ActivityRecord &record = compressed->record;
            EXPECT_EQ(record.originalSize, static_cast<qint64>(original.size()));
            ASSERT_TRUE(record.backupPath);
            EXPECT_EQ(test::readBytes(*record.backupPath), original) << "the whole file went to the Trash";
            const fixtures::LoadedSource result = fixtures::load(test::readBytes(record.outputPath));
            ASSERT_TRUE(result);
            EXPECT_TRUE(result->createImage(0)) << "the result decodes";
        }
    }
}
