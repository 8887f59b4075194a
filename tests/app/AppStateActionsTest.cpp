// Quick Drop, restore and resetting the statistics with a real file processor, and the whole road
// from a file landing in a watched folder to the activity list and stats.json.
#include "app/AppState.h"

#include "app/AppStateTestSupport.h"
#include "core/JSONStore.h"
#include "pipeline/ProcessedMarker.h"
#include "pipeline/WatchPipeline.h"
#include "support/FaultInjectingFileSystem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>

#include <cerrno>

using namespace velmora;
using namespace velmora::test;
namespace stdfs = std::filesystem;

namespace {

const QString kDropHint = QStringLiteral("Drop PNG, JPEG, WebP, HEIC or TIFF images.");

// Files whose name starts with "broken" cannot be saved: the move of the result to its final name
// fails as on a full disk.
class AppStateActionsTest : public AppStateTest
{
protected:
    AppStateActionsTest()
    {
        m_fileSystem.failWhen(
            [](const fs::FaultInjectingFileSystem::Call &call) {
                return call.operation == fs::FaultInjectingFileSystem::Operation::move
                    && stdfs::path(call.target).filename().string().starts_with("broken");
            },
            ENOSPC);
    }

    std::unique_ptr<AppState> makeDropState() { return makeState({.fileSystem = &m_fileSystem}); }

    // Files in a "drop" folder, made for what their name says: "broken*" and plain names are
    // compressible PNGs, "done*" is one already marked as processed, anything else is written as is.
    QStringList dropFiles(const QStringList &names)
    {
        QStringList paths;
        const std::string drop = folder("drop");
        unsigned seed = 1;
        for (const QString &name : names) {
            std::string path = drop + "/" + name.toStdString();
            if (name.endsWith(".png")) {
                writeCompressiblePNG(path, seed++);
                if (name.startsWith("done")) {
                    EXPECT_TRUE(ProcessedMarker::mark(path)) << "the file system keeps no user attributes";
                }
            } else if (name.endsWith("/")) {
                path.pop_back(); // dropped as a folder's own path
                stdfs::create_directories(path);
            } else {
                writeText(path, "just text");
            }
            paths.append(qs(path));
        }
        return paths;
    }

    fs::FaultInjectingFileSystem m_fileSystem;
};

TEST_F(AppStateActionsTest, EachBatchEndsWithOneSummary)
{
    const struct
    {
        QStringList files;
        std::optional<Notice> summary;
        int recorded;
    } cases[] = {
        {{"a.png"}, Notice::info("Compressed 1 image"), 1},
        {{"a.png", "b.png"}, Notice::info("Compressed 2 images"), 2},
        {{"done.png"}, Notice::info("1 already optimal"), 0},
        {{"a.png", "done.png"}, Notice::info("Compressed 1 image \u00B7 1 already optimal"), 1},
        {{"broken1.png", "broken2.png", "broken3.png"}, Notice::warning("3 failed"), 0},
        {{"a.png", "broken.png", "done.png", "b.png"},
            Notice::warning("Compressed 2 images \u00B7 1 already optimal \u00B7 1 failed"), 2},
        // Folders and other files are left out without a word.
        {{"notes.txt", "Album/", "a.png"}, Notice::info("Compressed 1 image"), 1},
        {{"notes.txt", "Album/"}, Notice::info(kDropHint), 0},
        {{"Album.png/"}, Notice::info("1 already optimal"), 0}, // a folder that looks like an image
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.files.join(", ").toStdString());
        stdfs::remove_all(m_root / "drop");
        stdfs::remove_all(m_root / "data");
        auto state = makeDropState();
        QSignalSpy dropping(state.get(), &AppState::isCompressingDropChanged);

        QFuture<void> done = state->compressDropped(fileURLs(dropFiles(c.files)));
        ASSERT_TRUE(waitFor(done));

        EXPECT_EQ(state->notice(), c.summary);
        EXPECT_EQ(state->activity().size(), c.recorded);
        EXPECT_EQ(state->stats().totalImages, c.recorded);
        EXPECT_EQ(storedJSON("activity.json").array().size(), c.recorded);
        EXPECT_FALSE(state->isCompressingDrop());
        // On and off once, or never when nothing was usable.
        EXPECT_EQ(dropping.count(), c.summary == Notice::info(kDropHint) ? 0 : 2);
    }
}

TEST_F(AppStateActionsTest, CompressedFilesAreRecordedLikeWatchedOnes)
{
    auto state = makeDropState();
    const QStringList files = dropFiles({"a.png", "b.png"});
    ASSERT_TRUE(waitFor(state->compressDropped(fileURLs(files))));
    ASSERT_EQ(state->activity().size(), 2);
    // Newest first; each result placed with the Quick Drop rule's suffix behaviour.
    EXPECT_EQ(state->activity().at(0).originalPath, files.at(1).toStdString());
    EXPECT_EQ(state->activity().at(1).originalPath, files.at(0).toStdString());
    EXPECT_EQ(state->activity().at(0).outputPath, m_root / "drop/b-min.png");
    EXPECT_EQ(state->activity().at(0).ruleID, state->config().quickDrop.id);
    EXPECT_TRUE(stdfs::exists(m_root / "drop/a-min.png"));
    const qint64 saved = state->activity().at(0).savedBytes() + state->activity().at(1).savedBytes();
    EXPECT_GT(saved, 0);
    EXPECT_EQ(state->stats(), (Stats {.totalBytesSaved = saved, .totalImages = 2}));
    EXPECT_EQ(storedJSON("stats.json")["totalBytesSaved"].toInteger(), saved);
}

TEST_F(AppStateActionsTest, ADroppedNameThatIsNoUtf8NamesItsOwnFile)
{
    auto state = makeDropState();
    const std::string drop = folder("drop");
    writeCompressiblePNG(drop + "/a\xff.png", 1); // 0xFF is never UTF-8
    writeCompressiblePNG(drop + "/a\xEF\xBF\xBD.png", 2); // U+FFFD: how the first one reads as text
    // The file manager's URL carries the name's bytes percent-encoded.
    const QUrl url =
        QUrl::fromEncoded("file://" + QByteArray::fromStdString(drop).toPercentEncoding("/") + "/a%FF.png");

    ASSERT_TRUE(waitFor(state->compressDropped(QList<QUrl> {url})));

    ASSERT_EQ(state->activity().size(), 1);
    EXPECT_EQ(state->activity().at(0).originalPath, drop + "/a\xff.png");
    EXPECT_TRUE(stdfs::exists(drop + "/a\xff-min.png"));
    EXPECT_FALSE(stdfs::exists(drop + "/a\xEF\xBF\xBD-min.png"));
}

TEST_F(AppStateActionsTest, NothingUsableOnlyShowsTheHint)
{
    const QList<QList<QUrl>> drops = {
        {},
        {QUrl::fromLocalFile(qs(folder("Photos")))},
        {QUrl::fromLocalFile(qs(m_root / "notes.txt")), QUrl::fromLocalFile(qs(m_root / ".png"))},
        // Not a local file: its path must not be taken for one.
        {QUrl("https://example.com/" + qs(m_root / "drop/a.png"))},
    };
    dropFiles({"a.png"});
    for (const QList<QUrl> &urls : drops) {
        auto state = makeDropState();
        QSignalSpy dropping(state.get(), &AppState::isCompressingDropChanged);
        QFuture<void> done = state->compressDropped(urls);
        EXPECT_TRUE(done.isFinished());
        EXPECT_EQ(state->notice(), Notice::info(kDropHint));
        EXPECT_FALSE(state->isCompressingDrop());
        EXPECT_EQ(dropping.count(), 0);
        QTest::qWait(20);
        EXPECT_TRUE(state->activity().isEmpty());
    }
    EXPECT_FALSE(stdfs::exists(m_root / "drop/a-min.png"));
}

TEST_F(AppStateActionsTest, ABatchKeepsTheRuleItStartedWith)
{
    auto state = makeDropState();
    QFuture<void> done = state->compressDropped(fileURLs(dropFiles({"a.png", "b.png"})));
    FolderRule toSubfolder = state->config().quickDrop;
    toSubfolder.outputBehavior = OutputBehavior::subfolder;
    state->updateQuickDrop(toSubfolder);
    ASSERT_TRUE(waitFor(done));
    EXPECT_TRUE(stdfs::exists(m_root / "drop/a-min.png"));
    EXPECT_TRUE(stdfs::exists(m_root / "drop/b-min.png"));
    EXPECT_FALSE(stdfs::exists(m_root / "drop/velmed"));
}

TEST_F(AppStateActionsTest, OverlappingBatchesEachSummariseAndTheIndicatorWaitsForTheLast)
{
    auto state = makeDropState();
    const QStringList files = dropFiles({"a.png", "b.png", "c.png"});
    QList<std::pair<QString, bool>> summaries; // the text and isCompressingDrop when it was set
    QObject::connect(state.get(), &AppState::noticeChanged, [&] {
        summaries.append({state->notice()->text, state->isCompressingDrop()});
    });
    QFuture<void> first = state->compressDropped(fileURLs(files.mid(0, 2)));
    QFuture<void> second = state->compressDropped(fileURLs(files.mid(2)));
    EXPECT_TRUE(state->isCompressingDrop());
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitFor(second));
    // The files alternate in the one processor; the one-file batch ends first.
    EXPECT_EQ(summaries,
        (QList<std::pair<QString, bool>> {{"Compressed 1 image", true}, {"Compressed 2 images", false}}));
    EXPECT_EQ(state->activity().size(), 3);
}

// --- restore ---

TEST_F(AppStateActionsTest, RestoreTakesTheResultAwayAndItsSavingsOffTheTotals)
{
    auto state = makeDropState();
    const QStringList files = dropFiles({"a.png", "b.png"});
    ASSERT_TRUE(waitFor(state->compressDropped(fileURLs(files))));
    const ActivityRecord a = state->activity().at(1);
    const ActivityRecord b = state->activity().at(0);
    state->dismissNotice();

    ASSERT_TRUE(waitFor(state->restore(a)));
    EXPECT_FALSE(stdfs::exists(a.outputPath));
    EXPECT_TRUE(stdfs::exists(files.at(0).toStdString()));
    EXPECT_EQ(state->activity(), QList<ActivityRecord> {b});
    EXPECT_EQ(state->stats(), (Stats {.totalBytesSaved = b.savedBytes(), .totalImages = 1}));
    EXPECT_EQ(storedJSON("activity.json").array().size(), 1);
    EXPECT_EQ(storedJSON("stats.json")["totalImages"].toInteger(), 1);
    EXPECT_FALSE(state->notice());

    // Asking twice, or again later, takes the savings off only once.
    QFuture<void> again = state->restore(b);
    QFuture<void> twice = state->restore(b);
    ASSERT_TRUE(waitFor(again));
    ASSERT_TRUE(waitFor(twice));
    ASSERT_TRUE(waitFor(state->restore(b)));
    EXPECT_EQ(state->stats(), Stats {});
    EXPECT_TRUE(state->activity().isEmpty());
}

TEST_F(AppStateActionsTest, AFailedRestoreKeepsTheRecordAndSaysWhy)
{
    auto state = makeDropState();
    const ActivityRecord lost {.fileName = "shot.png",
        .originalPath = m_root / "shot.png",
        .outputPath = m_root / "shot.png",
        .backupPath = m_root / "share/Trash/files/shot.png", // emptied since
        .originalSize = 1000,
        .compressedSize = 100,
        .behavior = OutputBehavior::replaceOriginal};
    state->ledger().record(compressedOutcome(lost));
    const Stats before = state->stats();

    ASSERT_TRUE(waitFor(state->restore(lost)));
    EXPECT_EQ(
        state->notice(), Notice::warning("The original is no longer in the Trash, so it can't be restored."));
    EXPECT_EQ(state->activity(), QList<ActivityRecord> {lost});
    EXPECT_EQ(state->stats(), before);
}

TEST_F(AppStateActionsTest, TotalsNeverGoBelowZero)
{
    // Stores that disagree (a stats file reset by hand, say): the record saved more than the totals hold.
    const ActivityRecord record = recordOf(5000, 1000, "gone-min.png");
    ASSERT_TRUE(JSONStore<Stats>("stats.json", dataDirectory())
                    .save(Stats {.totalBytesSaved = 10, .totalImages = 0}));
    ASSERT_TRUE(JSONStore<QList<ActivityRecord>>("activity.json", dataDirectory()).save({record}));
    auto state = makeDropState();
    ASSERT_TRUE(waitFor(state->restore(record))); // the output is gone already: nothing to undo
    EXPECT_FALSE(state->notice());
    EXPECT_TRUE(state->activity().isEmpty());
    EXPECT_EQ(state->stats(), Stats {});
    EXPECT_EQ(storedJSON("stats.json")["totalBytesSaved"].toInteger(), 0);
}

TEST_F(AppStateActionsTest, ResettingEmptiesTotalsAndActivityButKeepsTheRules)
{
    auto state = makeDropState();
    state->addRule(FolderRule {.path = "/a"});
    ASSERT_TRUE(waitFor(state->compressDropped(fileURLs(dropFiles({"a.png"})))));
    const AppConfig config = state->config();
    const ActivityRecord record = state->activity().first();

    state->resetStatistics();
    EXPECT_EQ(state->stats(), Stats {});
    EXPECT_TRUE(state->activity().isEmpty());
    EXPECT_EQ(storedJSON("activity.json").array().size(), 0);
    EXPECT_EQ(storedJSON("stats.json")["totalImages"].toInteger(), 0);
    EXPECT_EQ(state->config(), config);

    // Restoring a result from before the reset undoes the file but leaves the new totals alone.
    state->ledger().record(compressedOutcome(recordOf(100, 40)));
    ASSERT_TRUE(waitFor(state->restore(record)));
    EXPECT_FALSE(stdfs::exists(record.outputPath));
    EXPECT_EQ(state->stats(), (Stats {.totalBytesSaved = 60, .totalImages = 1}));
}

// --- a watched folder, end to end ---

TEST_F(AppStateActionsTest, AFileSavedInAWatchedFolderEndsUpInTheActivityList)
{
    const std::string desktop = folder("Desktop");
    const FolderRule rule {.path = qs(desktop), .minimumFileSizeKB = 0};
    auto state = makeDropState();
    state->addRule(rule);
    state->start();
    ASSERT_TRUE(waitFor(state->applyRules()));
    ASSERT_EQ(state->statusText(), "Watching 1 folder");
    QList<QThread *> threads;
    QObject::connect(
        state.get(), &AppState::activityChanged, [&] { threads.append(QThread::currentThread()); });

    // One that cannot be saved raises the warning...
    writeCompressiblePNG(m_root / "broken shot.png", 7);
    stdfs::rename(m_root / "broken shot.png", desktop + "/broken shot.png");
    ASSERT_TRUE(waitUntil([&] { return state->notice().has_value(); }));
    EXPECT_TRUE(state->notice()->isWarning());
    EXPECT_TRUE(state->notice()->text.startsWith("Couldn't save the compressed broken shot.png: "))
        << state->notice()->text.toStdString();
    EXPECT_TRUE(state->activity().isEmpty());

    // ...and the next one, written where it lands, is recorded and clears it.
    writeCompressiblePNG(desktop + "/Screenshot 1.png", 8);
    ASSERT_TRUE(waitUntil([&] { return !state->activity().isEmpty(); }));
    const ActivityRecord record = state->activity().first();
    EXPECT_EQ(record.originalPath, desktop + "/Screenshot 1.png");
    EXPECT_EQ(record.outputPath, desktop + "/Screenshot 1-min.png");
    EXPECT_EQ(record.ruleID, rule.id);
    EXPECT_TRUE(stdfs::exists(desktop + "/Screenshot 1-min.png"));
    EXPECT_FALSE(state->notice());
    EXPECT_EQ(threads, QList<QThread *> {qApp->thread()});

    EXPECT_EQ(state->stats(), (Stats {.totalBytesSaved = record.savedBytes(), .totalImages = 1}));
    EXPECT_EQ(storedJSON("stats.json")["totalBytesSaved"].toInteger(), record.savedBytes());
    EXPECT_EQ(storedJSON("stats.json")["totalImages"].toInteger(), 1);
    const QJsonArray stored = storedJSON("activity.json").array();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(ActivityRecord::fromJSON(stored.first()), record);

    // Paused, the folder is not watched: a new file stays untouched, also after resuming.
    state->pause(std::nullopt);
    ASSERT_TRUE(waitFor(state->applyRules()));
    writeCompressiblePNG(desktop + "/Screenshot 2.png", 9);
    QTest::qWait(400);
    state->resume();
    ASSERT_TRUE(waitFor(state->applyRules()));
    QTest::qWait(400);
    EXPECT_EQ(state->activity().size(), 1);
    EXPECT_FALSE(stdfs::exists(desktop + "/Screenshot 2-min.png"));
}

TEST_F(AppStateActionsTest, ARestoredOriginalIsNotCompressedAgain)
{
    const std::string desktop = folder("Desktop");
    const FolderRule rule {
        .path = qs(desktop), .minimumFileSizeKB = 0, .outputBehavior = OutputBehavior::replaceOriginal};
    auto state = makeDropState();
    state->addRule(rule);
    state->start();
    ASSERT_TRUE(waitFor(state->applyRules()));

    const std::string shot = desktop + "/Screenshot.png";
    writeCompressiblePNG(shot, 3);
    const std::vector<std::uint8_t> original = readBytes(shot);
    ASSERT_TRUE(waitUntil([&] { return !state->activity().isEmpty(); }));
    const ActivityRecord record = state->activity().first();
    ASSERT_TRUE(record.backupPath);
    EXPECT_NE(readBytes(shot), original);

    ASSERT_TRUE(waitFor(state->restore(record)));
    EXPECT_FALSE(state->notice());
    EXPECT_EQ(readBytes(shot), original);
    // The original is back in the watched folder: the watcher sees it arrive and leaves it alone.
    QTest::qWait(600);
    EXPECT_TRUE(state->activity().isEmpty());
    EXPECT_EQ(state->stats(), Stats {});
    EXPECT_EQ(readBytes(shot), original);
}

TEST_F(AppStateActionsTest, GoingAwayInTheMiddleOfABatchLeavesEveryFileWhole)
{
    const QStringList files = dropFiles({"a.png", "b.png", "c.png", "d.png"});
    std::vector<std::vector<std::uint8_t>> originals;
    for (const QString &file : files)
        originals.push_back(readBytes(file.toStdString()));
    {
        auto state = makeDropState();
        state->start();
        state->compressDropped(fileURLs(files));
        ASSERT_TRUE(waitUntil([&] { return !state->activity().isEmpty(); }));
    }
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(readBytes(files.at(i).toStdString()), originals.at(std::size_t(i)));
    for (const auto &entry : stdfs::directory_iterator(m_root / "drop"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    // What was recorded before the end is on disk.
    EXPECT_GE(storedJSON("activity.json").array().size(), 1);
}

} // namespace
