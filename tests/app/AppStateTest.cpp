// The application state: loading and saving its stores, recording outcomes, the rule operations
// with what they write and what they leave alone, pause and resume, the status text and the
// notice, and the rule that properties notify only on real changes.
#include "app/AppState.h"

#include "app/AppStateTestSupport.h"
#include "core/JSONStore.h"
#include "pipeline/WatchPipeline.h"
#include "platform/desktop/FakeNotificationServer.h"
#include "support/FaultInjectingFileSystem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimeZone>

#include <cerrno>
#include <ctime>
#include <functional>
#include <utility>

using namespace velmora;
using namespace velmora::test;

namespace {

// --- loading ---

TEST_F(AppStateTest, FirstLaunchStartsFromDefaultsAndWritesNothing)
{
    auto state = makeState();
    EXPECT_TRUE(state->config().rules.isEmpty());
    EXPECT_FALSE(state->config().hasCompletedOnboarding);
    EXPECT_FALSE(state->config().isPaused);
    EXPECT_FALSE(state->config().pausedUntil);
    // The factory's rule carries an id of its own, so the id of the loaded rule is taken over
    // first. The comparison then covers the other fields and does not fail over an identifier.
    FolderRule expectedQuickDrop = FolderRule::quickDrop();
    expectedQuickDrop.id = state->config().quickDrop.id;
    EXPECT_EQ(state->config().quickDrop, expectedQuickDrop);
    EXPECT_EQ(state->stats(), Stats {});
    EXPECT_TRUE(state->activity().isEmpty());
    EXPECT_FALSE(state->notice());
    EXPECT_FALSE(state->isCompressingDrop());

    // Starting and applying rules are part of a first launch too. Waiting for applyRules() before
    // looking at the disk means that a write made along the way would be seen below.
    state->start();
    ASSERT_TRUE(waitFor(state->applyRules()));
    EXPECT_EQ(state->statusText(), "No folders watched");
    // The folder itself must be absent, not just the files: neither looking for the stores nor
    // applying an empty rule list may create it.
    EXPECT_FALSE(std::filesystem::exists(qs(m_root / "data").toStdString()));
}

TEST_F(AppStateTest, ReopeningFindsWhatWasSaved)
{
    const FolderRule rule {.path = qs(folder("Desktop")), .watchSubfolders = true};
    const ActivityRecord record = recordOf(1000, 250);
    {
        // The inner scope destroys this state before the next one is created, so what the second
        // finds can come from the files alone. One record of 1000 bytes shrunk to 250 gives the
        // 750 bytes saved that are expected there.
        auto state = makeState();
        state->addRule(rule);
        state->ledger().record(compressedOutcome(record));
    }
    auto reopened = makeState();
    ASSERT_EQ(reopened->config().rules.size(), 1);
    EXPECT_EQ(reopened->config().rules.first(), rule);
    EXPECT_EQ(reopened->stats(), (Stats {.totalBytesSaved = 750, .totalImages = 1}));
    ASSERT_EQ(reopened->activity().size(), 1);
    EXPECT_EQ(reopened->activity().first(), record);
}

TEST_F(AppStateTest, TheSharedStateKeepsItsStoresInTheDataDirectory)
{
    // The instance outlives the test (and this test's folder): only its first creation can be seen.
    static bool isFirstRun = true;
    // std::exchange hands back the old value and stores false, so the first run goes on and a
    // repetition in the same process skips. Without it a repeated run would meet an instance that
    // already holds the rule "/a".
    if (!std::exchange(isFirstRun, false))
        GTEST_SKIP() << "the shared state was created by an earlier repetition";
    AppState &shared = AppState::shared();
    EXPECT_EQ(&shared, &AppState::shared());
    // The application object is the parent and so owns the shared instance, which is deleted along
    // with it; no caller may delete it.
    EXPECT_EQ(shared.parent(), qApp);
    shared.addRule(FolderRule {.path = "/a"});
    EXPECT_TRUE(hasDataFile("config.json")); // VELMORA_DATA_DIR points there
}

TEST_F(AppStateTest, UnreadableStoresGiveDefaults)
{
    folder("data");
    // Three kinds of damage: text that is no JSON, valid JSON with a string where a number
    // belongs, and a list whose entry is no usable record. Each store has to fall back to its
    // default without an error reaching the caller.
    writeText(dataFile("config.json"), "{ not json");
    writeText(dataFile("stats.json"), R"({"totalBytesSaved": "many"})");
    writeText(dataFile("activity.json"), R"([{"id": 3}])");
    auto state = makeState();
    EXPECT_TRUE(state->config().rules.isEmpty());
    EXPECT_EQ(state->stats(), Stats {});
    EXPECT_TRUE(state->activity().isEmpty());
    // Nothing was written over them.
    EXPECT_EQ(readText(dataFile("config.json")), "{ not json");
}

// The stores save through the file system the state is given. A save whose rename fails - moving
// an unreadable file aside, or publishing the new file (the double fails the atomic write as its
// rename would: nothing is replaced) - leaves the old file as it was and the new value in memory;
// the next save writes the value as it is then.
TEST_F(AppStateTest, AFailedRenameWhileSavingKeepsTheOldFileAndTheValueInMemory)
{
    using Operation = fs::FaultInjectingFileSystem::Operation;
    // Each row names the one operation that fails and what the state loads beforehand. A readable
    // file loads as 10 bytes and 1 image, an unreadable one as zeros, and the later sums start
    // from that value.
    const struct
    {
        const char *name;
        std::string before; // stats.json before the state is created
        Operation failing;
        Stats loaded;
    } cases[] = {
        {"publishing the new file", R"({"totalBytesSaved": 10, "totalImages": 1})",
            Operation::writeFileAtomically, Stats {.totalBytesSaved = 10, .totalImages = 1}},
        {"moving the unreadable file aside", "{ not json", Operation::move, Stats {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_root / "data");
        folder("data");
        writeText(dataFile("stats.json"), c.before);
        // Declared before the state, so it is destroyed after it: the state is given a plain
        // pointer and may use it until its own end.
        fs::FaultInjectingFileSystem fileSystem;
        fileSystem.failWhen(
            [&](const fs::FaultInjectingFileSystem::Call &call) {
                // The path is checked along with the operation, so the fault hits the statistics
                // alone. That is what lets the test show that a sibling store still saves during
                // the same record() call.
                return call.operation == c.failing && call.path.ends_with("/stats.json");
            },
            EIO);
        auto state = makeState({.fileSystem = &fileSystem});
        ASSERT_EQ(state->stats(), c.loaded);

        state->ledger().record(compressedOutcome(recordOf(1000, 400)));
        // The record saves 1000 - 400 = 600 bytes. The readable row thus reaches 610 bytes and 2
        // images, the unreadable one 600 bytes and 1 image, although neither could be written.
        const Stats once {
            .totalBytesSaved = c.loaded.totalBytesSaved + 600, .totalImages = c.loaded.totalImages + 1};
        EXPECT_EQ(state->stats(), once);
        EXPECT_EQ(readText(dataFile("stats.json")), c.before);
        // The aside copy must be missing in both rows: the readable file gives no cause to move
        // it, and in the other row the move itself is what failed.
        EXPECT_FALSE(hasDataFile("stats.json.unreadable"));
        EXPECT_TRUE(hasDataFile("activity.json")); // the other stores are not held up

        fileSystem.clearFaults();
        // This save has to carry the earlier, unsaved record as well. In the readable row the file
        // ends at 10 + 600 + 600 = 1210 bytes and 3 images; writing only the latest change would
        // lose 600 bytes.
        state->ledger().record(compressedOutcome(recordOf(1000, 400)));
        EXPECT_EQ(Stats::fromJSON(storedJSON("stats.json").object()), state->stats());
        EXPECT_EQ(state->stats().totalImages, c.loaded.totalImages + 2);
    }
}

// --- outcomes ---

TEST_F(AppStateTest, CompressedOutcomesAddToTheTotals)
{
    // The last row is beyond what 32 bits can hold, so a narrower type anywhere between the
    // record, the sum and the JSON would show up as a wrong total.
    const struct
    {
        qint64 originalSize;
        qint64 compressedSize;
        qint64 saved;
    } cases[] = {
        {1000, 400, 600},
        {1000, 1000, 0}, // no gain still counts an image
        {1000, 1200, 0}, // never a negative saving
        {5'000'000'000, 1, 4'999'999'999},
    };
    // One state serves all rows, so the totals pile up: 600 after each of the first three rows,
    // then 600 + 4,999,999,999 = 5,000,000,599 bytes with 4 images. The stored file is compared
    // after every row, since each outcome is saved on its own.
    auto state = makeState();
    Stats expected;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.originalSize);
        state->ledger().record(compressedOutcome(recordOf(c.originalSize, c.compressedSize)));
        expected.totalBytesSaved += c.saved;
        expected.totalImages += 1;
        EXPECT_EQ(state->stats(), expected);
        EXPECT_EQ(storedJSON("stats.json")["totalBytesSaved"].toInteger(), expected.totalBytesSaved);
        EXPECT_EQ(storedJSON("stats.json")["totalImages"].toInteger(), expected.totalImages);
    }
}

TEST_F(AppStateTest, TheFiftyFirstOutcomeDropsTheOldestRecord)
{
    auto state = makeState();
    QList<ActivityRecord> records;
    // The list is kept newest first and holds 50 entries. After 51 outcomes "shot 51.png" (index
    // 50 here) leads, "shot 2.png" (index 1) closes the list and "shot 1.png" is gone.
    for (int i = 1; i <= 51; ++i) {
        records.append(recordOf(2000, 1000, QStringLiteral("shot %1.png").arg(i)));
        state->ledger().record(compressedOutcome(records.last()));
    }
    ASSERT_EQ(state->activity().size(), 50);
    EXPECT_EQ(state->activity().first(), records.at(50));
    EXPECT_EQ(state->activity().last(), records.at(1));
    // The totals are counted separately from the list, so a record that drops out of the activity
    // still counts: 51 images against 50 entries.
    EXPECT_EQ(state->stats().totalImages, 51);

    const QJsonArray stored = storedJSON("activity.json").array();
    ASSERT_EQ(stored.size(), 50);
    EXPECT_EQ(stored.first()["fileName"].toString(), "shot 51.png");
    EXPECT_EQ(stored.last()["fileName"].toString(), "shot 2.png");
}

TEST_F(AppStateTest, SkippedOutcomesChangeNothing)
{
    auto state = makeState();
    QSignalSpy stats(state.get(), &AppState::statsChanged);
    QSignalSpy activity(state.get(), &AppState::activityChanged);
    QSignalSpy notice(state.get(), &AppState::noticeChanged);
    state->ledger().record(ProcessingOutcome::Skipped {"/x/a.png", SkipReason::noGain});
    // Signal counts cannot be negative, so a sum of zero proves that each of the three stayed
    // silent.
    EXPECT_EQ(stats.count() + activity.count() + notice.count(), 0);
    EXPECT_FALSE(hasDataFile("stats.json"));
}

TEST_F(AppStateTest, WarningsComeFromFailuresAndLeaveWithASuccess)
{
    const Notice info = Notice::info("Drop PNG, JPEG, WebP, HEIC or TIFF images.");
    const Notice warning = Notice::warning("Couldn't compress a.png.");
    // Every row gets a new state, is brought to its notice, records one outcome and is compared.
    // The rule behind the table: a failure takes the place of whatever is shown, while a success
    // removes a warning but leaves an info alone, as that does not speak of a failed file.
    const struct
    {
        const char *name;
        std::optional<Notice> before;
        ProcessingOutcome outcome;
        std::optional<Notice> after;
    } cases[] = {
        {"failure sets the warning", std::nullopt, failedOutcome("Couldn't compress a.png."), warning},
        {"failure replaces an info", info, failedOutcome("Couldn't compress a.png."), warning},
        {"a newer failure replaces the warning", warning, failedOutcome("Couldn't compress b.png."),
            Notice::warning("Couldn't compress b.png.")},
        {"success clears a warning", warning, compressedOutcome(recordOf(10, 5)), std::nullopt},
        {"success keeps an info", info, compressedOutcome(recordOf(10, 5)), info},
        {"success without a notice", std::nullopt, compressedOutcome(recordOf(10, 5)), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        // The starting notice is produced through the same calls the application uses, since there
        // is no setter here. An empty optional equals neither notice, so those rows pass both
        // branches untouched; the assertion after them confirms the setup before the real step.
        if (c.before == warning)
            state->ledger().record(failedOutcome(warning.text));
        else if (c.before == info)
            state->compressDropped(QList<QUrl> {}); // nothing usable dropped: the hint
        ASSERT_EQ(state->notice(), c.before);
        state->ledger().record(c.outcome);
        EXPECT_EQ(state->notice(), c.after);
    }
}

TEST_F(AppStateTest, TheSameWarningAgainIsNoChange)
{
    auto state = makeState();
    QSignalSpy notice(state.get(), &AppState::noticeChanged);
    state->ledger().record(failedOutcome("Couldn't compress a.png."));
    state->ledger().record(failedOutcome("Couldn't compress a.png."));
    // The second failure has the same text, so the notice is equal and no signal goes out. Of the
    // two dismissals after it only the first changes anything, which brings the count from 1 to 2.
    EXPECT_EQ(notice.count(), 1);
    state->dismissNotice();
    state->dismissNotice();
    EXPECT_EQ(notice.count(), 2);
    EXPECT_FALSE(state->notice());
    // A missing notice has to be an invalid variant rather than an empty Notice, so that a reader
    // of the property can tell "none" from one without text.
    EXPECT_FALSE(state->noticeVariant().isValid());
}

TEST_F(AppStateTest, ARuleCanPutTheResultOnTheClipboardAndAnnounceIt)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const std::string output = m_root / "shot-min.png";
    writeCompressiblePNG(output);
    ActivityRecord record = recordOf(1'200'000, 300'000, "shot-min.png");
    record.outputPath = output;

    auto state = makeState();
    state->ledger().record(compressedOutcome(record, FolderRule {.path = "/x"}));
    // Notifications arrive asynchronously, so checking at once would pass even if one were on its
    // way. The pause gives an unwanted one time to show up.
    QTest::qWait(100);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(server.notifications().isEmpty());

    // The record is the same as before; only the two flags of the rule differ, so they alone
    // decide about the clipboard and the announcement.
    state->ledger().record(
        compressedOutcome(record, FolderRule {.copyToClipboard = true, .notifyOnCompletion = true}));
    // The clipboard is read without waiting, so it has to be filled by the time record() returns.
    // The notification below gets up to five seconds.
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->urls(), QList<QUrl> {QUrl::fromLocalFile(qs(output))});
    EXPECT_TRUE(clipboard->hasFormat(QStringLiteral("image/png")));
    ASSERT_TRUE(waitUntil([&] { return !server.notifications().isEmpty(); }, 5s));
    EXPECT_EQ(server.notifications().first().summary, QStringLiteral("Compressed shot-min.png"));
    // Sizes are in decimal units, so 1,200,000 bytes read as 1.2 MB. The saving is 900,000 of
    // 1,200,000 bytes, or 75%, written with a true minus sign (U+2212) and not a hyphen.
    EXPECT_EQ(server.notifications().first().body, QStringLiteral("1.2 MB \u2192 300 KB (\u221275%)"));
}

// --- rules ---

// Which operations write config.json (and re-apply rules) and which leave everything alone.
TEST_F(AppStateTest, RuleOperationsWriteOnlyWhenTheyChangeSomething)
{
    const QString desktop = qs(folder("Desktop"));
    const FolderRule first {.path = desktop};
    const FolderRule second {.path = qs(folder("Downloads"))};
    // The copy keeps the id of the first rule, and the id is how updateRule() finds its target.
    // Only the preset differs, so the row that uses it tests a change in place.
    FolderRule changed = first;
    changed.preset = CompressionPreset::aggressive;
    FolderRule quickDrop = FolderRule::quickDrop();
    quickDrop.outputBehavior = OutputBehavior::subfolder;

    // Duplicates are recognised by the exact path string, which is why a trailing slash makes
    // another rule. Removing an unknown id is the odd row out: it writes the file although the
    // configuration stays the same.
    const struct
    {
        const char *name;
        std::function<void(AppState &)> operation;
        bool writes;
        QStringList paths; // of the rules afterwards
    } cases[] = {
        {"add a new path", [&](AppState &s) { s.addRule(FolderRule {.path = "/elsewhere"}); }, true,
            {desktop, second.path, "/elsewhere"}},
        {"add the same path string", [&](AppState &s) { s.addRule(FolderRule {.path = desktop}); }, false,
            {desktop, second.path}},
        {"add with a trailing slash", [&](AppState &s) { s.addRule(FolderRule {.path = desktop + "/"}); },
            true, {desktop, second.path, desktop + "/"}},
        {"update an unknown id", [&](AppState &s) { s.updateRule(FolderRule {.path = "/other"}); }, false,
            {desktop, second.path}},
        {"update with an identical rule", [&](AppState &s) { s.updateRule(first); }, false,
            {desktop, second.path}},
        {"update in place", [&](AppState &s) { s.updateRule(changed); }, true, {desktop, second.path}},
        {"remove an unknown id", [&](AppState &s) { s.removeRule(QUuid::createUuid()); }, true,
            {desktop, second.path}},
        {"remove", [&](AppState &s) { s.removeRule(first.id); }, true, {second.path}},
        {"same Quick Drop rule", [&](AppState &s) { s.updateQuickDrop(s.config().quickDrop); }, false,
            {desktop, second.path}},
        {"new Quick Drop rule", [&](AppState &s) { s.updateQuickDrop(quickDrop); }, true,
            {desktop, second.path}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_root / "data");
        auto state = makeState();
        state->addRule(first);
        state->addRule(second);
        // Adding the two rules has already written the file. Deleting it here makes its presence
        // after the operation mean that this operation wrote it.
        std::filesystem::remove(dataFile("config.json"));
        const AppConfig before = state->config();
        QSignalSpy changes(state.get(), &AppState::configChanged);

        c.operation(*state);

        EXPECT_EQ(hasDataFile("config.json"), c.writes);
        QStringList paths;
        for (const FolderRule &rule : state->config().rules)
            paths.append(rule.path);
        EXPECT_EQ(paths, c.paths);
        // Writing and notifying are separate matters: the signal follows from a difference in the
        // value, not from the save. Removing an unknown id therefore expects a file but no signal.
        EXPECT_EQ(changes.count(), state->config() == before ? 0 : 1);
        if (c.writes) {
            EXPECT_EQ(AppConfig::fromJSON(storedJSON("config.json").object()), state->config());
        }
    }
}

TEST_F(AppStateTest, UpdatingARuleKeepsItsPlace)
{
    auto state = makeState();
    const FolderRule a {.path = "/a"}, b {.path = "/b"}, c {.path = "/c"};
    for (const FolderRule &rule : {a, b, c})
        state->addRule(rule);
    FolderRule disabled = b;
    disabled.isEnabled = false;
    state->updateRule(disabled);
    ASSERT_EQ(state->config().rules.size(), 3);
    // The changed rule must stay in the middle: an update done by removing and appending would
    // leave the order a, c, b.
    EXPECT_EQ(state->config().rules.at(1), disabled);
    EXPECT_EQ(state->activeRules(), (QList<FolderRule> {a, c}));
    EXPECT_TRUE(state->isActive(a));
    // The stored rule decides, not the argument.
    EXPECT_FALSE(state->isActive(b));
    // The path matches a stored rule, but this rule was made anew and has another id. Rules are
    // identified by id, so it does not count as active.
    EXPECT_FALSE(state->isActive(FolderRule {.path = "/a"}));
    EXPECT_EQ(state->rule(b.id), disabled);
    EXPECT_FALSE(state->rule(QUuid::createUuid()));
}

TEST_F(AppStateTest, OnboardingAddsEachPathOnceAndCompletes)
{
    auto state = makeState();
    state->addRule(FolderRule {.path = "/home/u/Desktop"});
    const FolderRule downloads = FolderRule::webReady("/home/u/Downloads");
    // Three paths come in and one is added: the Desktop is already there, and the second Downloads
    // entry repeats one from the same list. The first of two equals wins, so the web-ready rule is
    // kept and not the plain one.
    state->completeOnboarding({FolderRule::screenshotOptimizer("/home/u/Desktop"), downloads,
        FolderRule {.path = "/home/u/Downloads"}});
    ASSERT_EQ(state->config().rules.size(), 2);
    EXPECT_EQ(state->config().rules.at(1), downloads);
    EXPECT_TRUE(state->config().hasCompletedOnboarding);
    EXPECT_EQ(AppConfig::fromJSON(storedJSON("config.json").object()), state->config());
}

TEST_F(AppStateTest, RulesWhoseFolderIsMissingAreUnavailable)
{
    const FolderRule present {.path = qs(folder("Desktop"))};
    const FolderRule missing {.path = qs(m_root / "Screenshots")};
    auto state = makeState();
    state->addRule(present);
    state->addRule(missing);
    state->addRule(FolderRule {.path = qs(folder("Off")), .isEnabled = false});
    // Two of the three rules are enabled, so two are counted. Whether a folder exists is found out
    // when rules are applied, after which the count falls to one.
    EXPECT_EQ(state->statusText(), "Watching 2 folders"); // not started: nothing was found missing
    state->start();
    ASSERT_TRUE(waitFor(state->applyRules()));
    EXPECT_EQ(state->unavailableRuleIDs(), QSet<QUuid> {missing.id});
    EXPECT_EQ(state->unavailableRuleIDStrings(), QStringList {missing.idString()});
    EXPECT_EQ(state->statusText(), "Watching 1 folder");

    // Removing a rule that does not exist still re-applies: the folder that appeared is watched.
    QSignalSpy status(state.get(), &AppState::statusTextChanged);
    folder("Screenshots");
    state->removeRule(QUuid::createUuid());
    ASSERT_TRUE(waitUntil([&] { return state->unavailableRuleIDs().isEmpty(); }));
    EXPECT_EQ(state->statusText(), "Watching 2 folders");
    // One step from 1 to 2 folders is one signal; passing through another text on the way would
    // make it more.
    EXPECT_EQ(status.count(), 1);
}

// --- status text ---

TEST_F(AppStateTest, StatusTextFollowsPauseAndWatchedFolders)
{
    auto state = makeState();
    EXPECT_EQ(state->statusText(), "No folders watched");
    for (const char *name : {"a", "b", "c"})
        state->addRule(FolderRule {.path = qs(folder(name))});
    EXPECT_EQ(state->statusText(), "Watching 3 folders");
    state->pause(std::nullopt);
    EXPECT_EQ(state->statusText(), "Paused");
    // Half past three tomorrow is in the future at whatever hour the test runs, so the expected
    // text is fixed while the pause cannot have expired.
    const QDateTime until(QDate::currentDate().addDays(1), QTime(15, 30));
    state->pause(until);
    EXPECT_EQ(state->statusText(), "Paused until 3:30 PM");
    // A locale whose short format has seconds (the C locale's is HH:mm:ss) shows none.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(state->statusText(), "Paused until 15:30");
    // The default locale belongs to the whole process, so it is put back before other tests format
    // times with it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    state->resume();
    EXPECT_EQ(state->statusText(), "Watching 3 folders");
}

// --- pause ---

TEST_F(AppStateTest, PausingStopsWatchingAndResumingStartsAgain)
{
    const FolderRule rule {.path = qs(folder("Desktop"))};
    auto state = makeState();
    state->addRule(rule);
    state->start();
    ASSERT_TRUE(waitFor(state->applyRules()));
    // Asks the pipeline itself, not the configuration, so the test sees whether watching really
    // stopped and started again.
    const auto watched = [&] {
        QFuture<int> count = state->pipeline()->watchedFolderCount();
        count.waitForFinished();
        return count.result();
    };
    EXPECT_EQ(watched(), 1);

    state->pause(std::nullopt);
    EXPECT_TRUE(state->config().isPaused);
    EXPECT_FALSE(state->config().pausedUntil);
    EXPECT_FALSE(state->isResumeScheduled());
    EXPECT_TRUE(AppConfig::fromJSON(storedJSON("config.json").object())->isPaused);
    EXPECT_EQ(watched(), 0);

    state->resume();
    EXPECT_FALSE(state->config().isPaused);
    EXPECT_FALSE(AppConfig::fromJSON(storedJSON("config.json").object())->isPaused);
    EXPECT_EQ(watched(), 1);
}

TEST_F(AppStateTest, ATimedPauseEndsByItself)
{
    auto state = makeState();
    state->start();
    // Already over: the resume comes at once.
    state->pause(QDateTime::currentDateTime().addSecs(-60));
    // The pause is still in force right after the call, even with an end in the past: the resume
    // comes through the event loop, which waitUntil() runs, and not from inside pause().
    EXPECT_TRUE(state->config().isPaused);
    ASSERT_TRUE(waitUntil([&] { return !state->config().isPaused; }, 2s));
    EXPECT_FALSE(state->config().pausedUntil);
    EXPECT_FALSE(AppConfig::fromJSON(storedJSON("config.json").object())->isPaused);

    // A little ahead: it ends then, not before.
    const auto started = std::chrono::steady_clock::now();
    state->pause(QDateTime::currentDateTime().addMSecs(300));
    EXPECT_TRUE(state->isResumeScheduled());
    ASSERT_TRUE(waitUntil([&] { return !state->config().isPaused; }, 5s));
    // Ten milliseconds of slack, because the end is set on the wall clock and measured on the
    // steady one, and timers are not exact to the millisecond.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 290ms);
    EXPECT_FALSE(state->isResumeScheduled());
}

TEST_F(AppStateTest, ResumingOrRepausingCancelsThePendingResume)
{
    auto state = makeState();
    state->start();
    state->pause(QDateTime::currentDateTime().addMSecs(200));
    state->resume();
    EXPECT_FALSE(state->isResumeScheduled());
    // An open-ended pause must not be ended by the earlier timed one.
    state->pause(QDateTime::currentDateTime().addMSecs(200));
    state->pause(std::nullopt);
    EXPECT_FALSE(state->isResumeScheduled());
    // Twice the length of the cancelled pause, so a timer left running would have fired by now and
    // ended the open pause.
    QTest::qWait(400);
    EXPECT_TRUE(state->config().isPaused);
    // A pause weeks long is beyond what a QTimer can count; it still waits.
    state->pause(QDateTime::currentDateTime().addDays(40));
    // Forty days are 3,456,000,000 ms, more than the 2,147,483,647 a 32-bit signed interval holds
    // (about 24.8 days). An overflowing interval could fire at once, which this short wait would
    // reveal.
    QTest::qWait(50);
    EXPECT_TRUE(state->isResumeScheduled());
    EXPECT_TRUE(state->config().isPaused);
}

TEST_F(AppStateTest, AtLaunchAnExpiredPauseIsClearedAndSavedOnce)
{
    const struct
    {
        const char *name;
        QDateTime pausedUntil;
        bool pausedAfterStart;
    } cases[] = {
        {"expired", QDateTime::currentDateTimeUtc().addSecs(-3600), false},
        {"pending", QDateTime::currentDateTimeUtc().addSecs(3600), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_root / "data");
        AppConfig stored {.isPaused = true, .pausedUntil = c.pausedUntil};
        ASSERT_TRUE(JSONStore<AppConfig>("config.json", dataDirectory()).save(stored));
        // An atomic save puts a new file in place of the old one, so a changed inode betrays a
        // save even when the contents are the same.
        const ino_t before = inodeOf("config.json");

        auto state = makeState();
        EXPECT_TRUE(state->config().isPaused); // loading changes nothing
        state->start();
        EXPECT_EQ(state->config().isPaused, c.pausedAfterStart);
        EXPECT_EQ(state->isResumeScheduled(), c.pausedAfterStart);
        const ino_t afterStart = inodeOf("config.json");
        // An expired pause has to be cleared on disk during start(), so the file is a new one. A
        // pending pause is only scheduled again, and the file must stay the one written above.
        EXPECT_EQ(afterStart != before, !c.pausedAfterStart);
        EXPECT_EQ(AppConfig::fromJSON(storedJSON("config.json").object())->isPaused, c.pausedAfterStart);
        ASSERT_TRUE(waitFor(state->applyRules()));
        QTest::qWait(50);
        EXPECT_EQ(inodeOf("config.json"), afterStart); // no second save
    }
}

// Sets the process's time zone for the scope (Qt reads local time through the C library).
class ScopedTimeZone
{
public:
    // The member initialiser sets TZ before the body runs; tzset() then makes the C library take
    // up the new value. In the other order it would read the old zone.
    explicit ScopedTimeZone(const char *zone)
        : m_variable("TZ", std::string(zone))
    {
        ::tzset();
    }
    ~ScopedTimeZone() { ::tzset(); }

private:
    ScopedEnvironmentVariable m_variable;
};

TEST_F(AppStateTest, PauseUntilTomorrowEndsAtTheStartOfTheNextLocalDay)
{
    // The seconds are real elapsed time, not a difference of clock readings. From midnight on 30
    // March in Berlin to the next midnight they are 82,800 rather than 86,400, so adding 24 hours
    // to now would miss the start of the day.
    const struct
    {
        const char *zone;
        QDate today;
        QTime now;
        QTime expectedStart; // of the next day, local
        qint64 expectedSeconds;
    } cases[] = {
        {"Europe/Berlin", {2025, 3, 1}, {23, 59}, {0, 0}, 60},
        {"Europe/Berlin", {2025, 3, 1}, {0, 0}, {0, 0}, 24 * 3600},
        // The night clocks go forward (02:00 -> 03:00): the day is 23 hours long.
        {"Europe/Berlin", {2025, 3, 30}, {0, 0}, {0, 0}, 23 * 3600},
        // Chile moves its clocks forward at midnight: 8 September 2024 begins at 01:00.
        {"America/Santiago", {2024, 9, 7}, {23, 59}, {1, 0}, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.today.toString(Qt::ISODate).toStdString());
        if (!QTimeZone(c.zone).isValid())
            GTEST_SKIP() << "no time zone data for " << c.zone;
        ScopedTimeZone zone(c.zone);
        // A local date and time, so it has to be built after the zone is set. The assertion after
        // it compares its offset with the zone's own data and stops the test if the environment
        // variable had no effect.
        const QDateTime now(c.today, c.now);
        ASSERT_EQ(now.offsetFromUtc(), QTimeZone(c.zone).offsetFromUtc(now)) << "TZ is not honoured";
        // The clock is passed in and stands still, so the result depends on the row alone and not
        // on the day the test runs.
        auto state = makeState({.now = [now] { return now; }});

        state->pauseUntilTomorrow();

        ASSERT_TRUE(state->config().pausedUntil);
        const QDateTime until = state->config().pausedUntil->toLocalTime();
        EXPECT_EQ(until.date(), c.today.addDays(1));
        EXPECT_EQ(until.time(), c.expectedStart);
        // In the Santiago row one minute leads from 23:59 to 01:00, as the hour between does not
        // exist that night.
        EXPECT_EQ(now.secsTo(until), c.expectedSeconds);
        EXPECT_TRUE(state->config().isPaused);
        EXPECT_EQ(
            state->statusText(), "Paused until " + QLocale().toString(c.expectedStart, QLocale::ShortFormat));
    }
}

// --- notifications only on real changes ---

TEST_F(AppStateTest, PropertiesNotifyOnlyOnRealChanges)
{
    auto state = makeState();
    state->start();
    ASSERT_TRUE(waitFor(state->applyRules()));
    // The spies are attached after start and the first applying of rules, so changes made during
    // launch are not counted.
    QSignalSpy config(state.get(), &AppState::configChanged);
    QSignalSpy stats(state.get(), &AppState::statsChanged);
    QSignalSpy activity(state.get(), &AppState::activityChanged);
    QSignalSpy unavailable(state.get(), &AppState::unavailableRuleIDsChanged);
    QSignalSpy notice(state.get(), &AppState::noticeChanged);
    QSignalSpy dropping(state.get(), &AppState::isCompressingDropChanged);
    QSignalSpy status(state.get(), &AppState::statusTextChanged);
    const auto counts = [&] {
        return QList<qsizetype> {config.count(), stats.count(), activity.count(), unavailable.count(),
            notice.count(), dropping.count(), status.count()};
    };

    // Equal values: nothing.
    state->resetStatistics();
    state->resume(); // not paused
    state->removeRule(QUuid::createUuid());
    state->updateQuickDrop(state->config().quickDrop);
    state->dismissNotice();
    ASSERT_TRUE(waitFor(state->applyRules()));
    EXPECT_EQ(counts(), (QList<qsizetype> {0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(hasDataFile("config.json")); // resume and removeRule save all the same

    // Real changes: one each.
    state->addRule(FolderRule {.path = qs(m_root / "missing")});
    ASSERT_TRUE(waitUntil([&] { return unavailable.count() == 1; }));
    // Each of the two calls moves its own entries in the list: the record raises statistics and
    // activity, the dropped text file sets the hint. Being no image, it starts no compression, so
    // the drop counter stays at 0.
    state->ledger().record(compressedOutcome(recordOf(10, 5)));
    state->compressDropped(QList<QUrl> {QUrl::fromLocalFile("/notes.txt")});
    // The status text went to "Watching 1 folder", then back once the folder was found missing.
    EXPECT_EQ(counts(), (QList<qsizetype> {1, 1, 1, 1, 1, 0, 2}));

    // The same again: nothing more, except the new record.
    state->compressDropped(QList<QUrl> {QUrl::fromLocalFile("/notes.txt")});
    ASSERT_TRUE(waitFor(state->applyRules()));
    // Nothing is saved by 10 bytes that stay 10, yet the image count goes up, so the statistics do
    // change. The hint is an info and outlives the success, which leaves the notice count at 1.
    state->ledger().record(compressedOutcome(recordOf(10, 10)));
    EXPECT_EQ(counts(), (QList<qsizetype> {1, 2, 2, 1, 1, 0, 2}));
}

TEST_F(AppStateTest, PropertiesReadThroughTheMetaObject)
{
    auto state = makeState();
    state->addRule(FolderRule {.path = "/a"});
    state->ledger().record(failedOutcome("Couldn't compress a.png."));
    const QVariant config = state->property("config");
    // Checked first, because value() returns a default-constructed object when the conversion is
    // impossible, and the comparison would then fail without saying why.
    ASSERT_TRUE(config.canConvert<AppConfig>());
    EXPECT_EQ(config.value<AppConfig>(), state->config());
    EXPECT_EQ(state->property("activity").value<QList<ActivityRecord>>(), state->activity());
    EXPECT_EQ(state->property("stats").value<Stats>(), state->stats());
    const Notice notice = state->property("notice").value<Notice>();
    EXPECT_EQ(notice.kind, Notice::Kind::warning);
    EXPECT_EQ(notice.text, "Couldn't compress a.png.");
    // The state was not started, so no one has looked for "/a" yet and the rule counts as a
    // watched folder.
    EXPECT_EQ(state->property("statusText").toString(), "Watching 1 folder");
    EXPECT_FALSE(state->property("isCompressingDrop").toBool());
}

} // namespace
