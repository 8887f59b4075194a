// What the application state makes of the processor's recovery and of the pipeline's watch
// status: a result placed before a crash is recorded once at the next start (also when the crash
// came between the writes of the statistics and the activity list), a watched folder that
// goes is unavailable until it is back, folders left out at the inotify watch limit are named with
// how to raise it, and the stores' temporary files a crash left are cleared away.
#include "app/AppState.h"

#include "app/AppStateTestSupport.h"
#include "pipeline/FileProcessor.h"

#include <filesystem>

using namespace velmora;
using namespace velmora::test;
namespace stdfs = std::filesystem;

namespace {

TEST_F(AppStateTest, AResultPlacedJustBeforeACrashIsRecordedOnceAtTheNextStart)
{
    const std::string photos = folder("photos");
    const std::string journal = m_root / "data/placements";
    writeCompressiblePNG(photos + "/Shot.png");
    ActivityRecord placed;
    {
        // The previous run: the result was placed, and then the process ended before its record
        // was stored.
        FileProcessor processor({}, fs::FileSystem::shared(), nullptr, journal);
        const ProcessingOutcome outcome =
            processor
                .process(photos + "/Shot.png",
                    FolderRule {.minimumFileSizeKB = 0, .outputBehavior = OutputBehavior::replaceOriginal})
                .result();
        ASSERT_TRUE(outcome.compressed());
        placed = outcome.compressed()->record;
    }
    const std::vector<std::string> entries = namesIn(journal);
    ASSERT_EQ(entries.size(), 1u);
    const std::string entry = readText(journal + "/" + entries[0]);

    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        if (start >= 2)
            writeText(journal + "/" + entries[0], entry); // stored, but the crash came before the entry went
        if (start == 3)
            writeText(dataFile("activity.json"), "[]"); // and between the writes of the two stores
        auto state = makeState();
        ASSERT_TRUE(waitUntil([&] { return !state->activity().isEmpty(); }));
        EXPECT_EQ(state->activity().size(), 1) << "recorded once";
        EXPECT_EQ(state->activity()[0].id, placed.id);
        EXPECT_EQ(state->activity()[0].outputPath, placed.outputPath);
        EXPECT_EQ(state->activity()[0].backupPath, placed.backupPath);
        EXPECT_EQ(state->stats().totalImages, 1);
        EXPECT_EQ(state->stats().totalBytesSaved, placed.savedBytes());
        ASSERT_TRUE(waitUntil([&] { return namesIn(journal).empty(); })) << "the entry goes once stored";
    }
}

TEST_F(AppStateTest, LeftoverTemporaryFilesOfTheStoresAreDeletedAtStart)
{
    const std::string data = folder("data");
    writeText(data + "/.velmora-0123456789abcdef.tmp", "half a store");
    writeText(data + "/.other", "not ours");
    auto state = makeState();
    EXPECT_EQ(namesIn(data), std::vector<std::string> {".other"});
}

TEST_F(AppStateTest, AWatchedFolderThatGoesIsUnavailableUntilItIsBack)
{
    const std::string shots = folder("Shots");
    const FolderRule rule {.path = qs(shots)};
    auto state = makeState();
    state->addRule(rule);
    state->start();
    ASSERT_TRUE(waitFor(state->applyRules()));
    EXPECT_EQ(state->statusText(), "Watching 1 folder");

    stdfs::remove(shots);
    ASSERT_TRUE(waitUntil([&] { return state->unavailableRuleIDs() == QSet<QUuid> {rule.id}; }));
    EXPECT_EQ(state->statusText(), "No folders watched");
    stdfs::create_directories(shots);
    ASSERT_TRUE(waitUntil([&] { return state->unavailableRuleIDs().isEmpty(); }));
    EXPECT_EQ(state->statusText(), "Watching 1 folder");
}

TEST_F(AppStateTest, FoldersLeftOutAtTheWatchLimitAreNamedWithHowToRaiseIt)
{
    auto state = makeState();
    const std::string raise =
        "To raise the limit, run “sudo sysctl fs.inotify.max_user_watches=524288”, and add "
        "“fs.inotify.max_user_watches=524288” to a file in /etc/sysctl.d to keep it.";
    state->watchStatusChanged(WatchStatus {{}, {"/home/u/Pictures/a"}});
    ASSERT_TRUE(state->notice());
    EXPECT_TRUE(state->notice()->isWarning());
    EXPECT_EQ(state->notice()->text.toStdString(),
        "Not watched, because the system's limit on watched folders is reached: /home/u/Pictures/a. "
            + raise);

    state->watchStatusChanged(WatchStatus {{}, {"/p/a", "/p/b", "/p/c", "/p/d", "/p/e"}});
    EXPECT_EQ(state->notice()->text.toStdString(),
        "Not watched, because the system's limit on watched folders is reached: /p/a, /p/b, /p/c and 2 more. "
            + raise);

    state->watchStatusChanged(WatchStatus {});
    EXPECT_FALSE(state->notice()) << "gone once everything is watched";
}

} // namespace
