#include "pipeline/WatchPipeline.h"

#include "core/SerialWorker.h"
#include "pipeline/FileProcessor.h"
#include "pipeline/FileProcessorTestSupport.h"
#include "pipeline/FolderWatcher.h"
#include "pipeline/OutcomeRecorderTestSupport.h"
#include "pipeline/ProcessedMarker.h"
#include "pipeline/WatchPipelineTestSupport.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QPromise>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace velmora;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace stdfs = std::filesystem;

namespace {

[[maybe_unused]] const auto *const qtApplication =
    ::testing::AddGlobalTestEnvironment(new test::QtApplication);
using test::OutcomeLog;
using test::ruleFor;

// Small timings for most tests: a file written in one go is processed about 140 ms after its
// last event. As in the application, the debounce is longer than the watchers' latency, so the
// events of one write (the first at once, the rest one latency later) collapse into one cycle.
constexpr Timing fastTiming {.debounce = 120ms, .stabilityInterval = 20ms, .stabilityTimeout = 2s};
static_assert(fastTiming.debounce > WatchPipeline::watcherLatency);
// Between writes whose order must be kept through the pipeline: more than a watcher's latency.
constexpr auto laterOn = 150ms;

void writeFile(const std::string &path, std::string_view content = "image bytes")
{
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::app) << content;
}

std::string parentOf(const std::string &path)
{
    return stdfs::path(path).parent_path().string();
}

// The process's threads whose name starts with `name` (the kernel keeps 15 characters), by id.
// A thread that has just been joined may stay listed for a moment, so this waits a little for
// `expected` threads when asked to.
std::set<std::string> threadsNamed(const std::string &name, std::optional<std::size_t> expected = {})
{
    std::set<std::string> ids;
    const auto deadline = Clock::now() + 2s;
    do {
        ids.clear();
        for (const auto &task : stdfs::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string line;
            std::getline(comm, line);
            if (line == name.substr(0, 15))
                ids.insert(task.path().filename().string());
        }
        if (!expected || ids.size() == *expected)
            break;
        std::this_thread::sleep_for(5ms);
    } while (Clock::now() < deadline);
    return ids;
}

std::set<std::string> watcherThreads(std::optional<std::size_t> expected = {})
{
    return threadsNamed(FolderWatcher::queueLabel, expected);
}

// Voluntary and forced context switches of one thread so far.
long contextSwitches(const std::string &tid)
{
    std::ifstream status("/proc/self/task/" + tid + "/status");
    long total = 0;
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
            total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

// Stands in for the file processor: marks every file it is given, records every call of the
// processing step and every reported outcome, and checks that no call starts while an earlier file is still
// being processed or its outcome reported. Calls end on a helper thread, the way the real processor's do;
// `hold()` keeps the next call busy until `release()`.
class FakeProcessing
{
public:
    struct Call
    {
        std::string path;
        FolderRule rule;
        std::int64_t size = -1; // of the file when the call began
        Clock::time_point start;
    };

    ~FakeProcessing() { release(); } // a held call must not outlive a failed test

    // How calls end: failed (reported to the recorder) or skipped (dropped by the pipeline).
    bool endsFailed = true;

    WatchPipeline::Process process()
    {
        return [this](std::string path, FolderRule rule) {
            // Like the real processor, leave the marker: a late event for the same file (the
            // watcher threads run at low priority and may deliver late on a busy machine) then
            // ends at the marker instead of counting as a second processing.
            ProcessedMarker::mark(path);
            std::error_code error;
            const auto size = stdfs::file_size(path, error);
            bool wait = false;
            {
                std::lock_guard lock(m_mutex);
                m_calls.push_back({path, rule, error ? -1 : static_cast<std::int64_t>(size), Clock::now()});
                m_overlapped = m_overlapped || m_busy;
                m_busy = true;
                wait = std::exchange(m_holdNext, false);
                m_changed.notify_all();
            }
            const bool failed = endsFailed;
            return m_helper.run<ProcessingOutcome>([this, path, failed, wait]() -> ProcessingOutcome {
                std::unique_lock lock(m_mutex);
                if (wait)
                    m_changed.wait(lock, [this] { return m_released; });
                if (failed)
                    return ProcessingOutcome::Failed {path, "Couldn't compress."};
                m_busy = false;
                return ProcessingOutcome::Skipped {path, SkipReason::noGain};
            });
        };
    }

    OutcomeRecorder &recorder() { return m_recorder; }

    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holdNext = true;
        m_released = false;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    // Waits until `path` has been processed `times` times in all.
    bool waitForCall(const std::string &path, int times = 1)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return countLocked(path) >= times; });
    }
    bool waitForCalls(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 30s, [&] { return m_calls.size() >= count; });
    }
    bool waitForReports(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 30s, [&] { return m_reported.size() >= count; });
    }

    int count(const std::string &path) const
    {
        std::lock_guard lock(m_mutex);
        return countLocked(path);
    }
    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::optional<Call> callFor(const std::string &path) const
    {
        std::lock_guard lock(m_mutex);
        for (const Call &call : m_calls) {
            if (call.path == path)
                return call;
        }
        return std::nullopt;
    }
    std::vector<std::string> reported() const
    {
        std::lock_guard lock(m_mutex);
        return m_reported;
    }
    bool overlapped() const
    {
        std::lock_guard lock(m_mutex);
        return m_overlapped;
    }

private:
    int countLocked(const std::string &path) const
    {
        return static_cast<int>(std::count_if(
            m_calls.begin(), m_calls.end(), [&](const Call &call) { return call.path == path; }));
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    std::vector<std::string> m_reported;
    bool m_busy = false;
    bool m_overlapped = false;
    bool m_holdNext = false;
    bool m_released = false;
    SerialWorker m_helper {"fake.process"};
    test::FunctionRecorder m_recorder {[this](ProcessingOutcome outcome) {
        {
            std::lock_guard lock(m_mutex);
            m_reported.push_back(outcome.path());
            m_changed.notify_all();
        }
        return m_helper.run<void>([this] {
            std::this_thread::sleep_for(1ms); // the main thread records the outcome meanwhile
            std::lock_guard lock(m_mutex);
            m_busy = false;
        });
    }};
};

class WatchPipelineTest : public ::testing::Test
{
protected:
    void start(Timing timing = fastTiming)
    {
        m_pipeline = std::make_unique<WatchPipeline>(m_fake.process(), timing, m_fake.recorder());
    }
    QList<QUuid> apply(const QList<FolderRule> &rules) { return m_pipeline->setRules(rules).result(); }
    int watchedFolderCount() { return m_pipeline->watchedFolderCount().result(); }

    // Writes a file that `rule` owns and waits until it has been processed: every file that
    // settled before it has had its turn by then (processing is first in, first out).
    void flushWith(const std::string &sentinel)
    {
        std::this_thread::sleep_for(laterOn); // later than anything written before
        writeFile(sentinel);
        ASSERT_TRUE(m_fake.waitForCall(sentinel)) << sentinel;
    }

    std::string path(const std::string &relative) const { return m_folder / relative; }

    test::TemporaryFolder m_folder;
    FakeProcessing m_fake; // outlives the pipeline
    std::unique_ptr<WatchPipeline> m_pipeline;
};

// --- which files enter, and which rule owns them ---

struct RuleSpec
{
    std::string folder;
    bool watchSubfolders = false;
    ImageFormatSet formats = FolderRule::allFormats();
    OutputBehavior behavior = OutputBehavior::suffix;
};

struct IntakeCase
{
    const char *name;
    std::vector<RuleSpec> rules; // rules[0] owns files directly in its folder
    std::string file;
    std::optional<std::size_t> owner; // index into rules; none: never processed
};

TEST_F(WatchPipelineTest, IntakeAndOwnership)
{
    const ImageFormatSet jpegOnly {ImageFormat::jpeg};
    const IntakeCase cases[] = {
        {"nested file goes to the deeper rule", {{"A", true}, {"A/B", true}}, "A/B/C/x.png", 1},
        {"deeper rule without subfolders leaves nested files to the outer", {{"A", true}, {"A/B", false}},
            "A/B/C/x.png", 0},
        {"a file directly in the deeper folder", {{"A", true}, {"A/B", false}}, "A/B/x.png", 1},
        {"no fallback when the owner refuses the format", {{"A", true}, {"A/B", true, jpegOnly}},
            "A/B/C/x.png", std::nullopt},
        {"nested files need watchSubfolders", {{"A", false}}, "A/C/x.png", std::nullopt},
        {"extensions in any case", {{"A"}}, "A/x.JPEG", 0},
        {"hidden file", {{"A"}}, "A/.x.png", std::nullopt},
        {"no image extension", {{"A"}}, "A/notes.txt", std::nullopt},
        {"no extension", {{"A"}}, "A/png", std::nullopt},
        {"partial download", {{"A"}}, "A/x.png.part", std::nullopt},
        {"temporary file", {{"A"}}, "A/x.png.TMP", std::nullopt},
        {"velmed under the subfolder behaviour", {{"A", true, {}, OutputBehavior::subfolder}},
            "A/velmed/x.png", std::nullopt},
        {"velmed deeper down under the subfolder behaviour", {{"A", true, {}, OutputBehavior::subfolder}},
            "A/C/velmed/x.png", std::nullopt},
        {"velmed under the suffix behaviour", {{"A", true}}, "A/velmed/x.png", 0},
        {"Velmed is another name", {{"A", true, {}, OutputBehavior::subfolder}}, "A/Velmed/x.png", 0},
    };
    for (const IntakeCase &c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryFolder folder;
        FakeProcessing fake;
        WatchPipeline pipeline(fake.process(), fastTiming, fake.recorder());
        QList<FolderRule> rules;
        for (RuleSpec spec : c.rules) {
            if (spec.formats.empty())
                spec.formats = FolderRule::allFormats();
            stdfs::create_directories(folder / spec.folder);
            rules.append(ruleFor(folder / spec.folder,
                {.formats = spec.formats,
                    .watchSubfolders = spec.watchSubfolders,
                    .outputBehavior = spec.behavior}));
        }
        stdfs::create_directories(parentOf(folder / c.file));
        ASSERT_TRUE(pipeline.setRules(rules).result().isEmpty());

        const std::string file = folder / c.file;
        writeFile(file);
        std::this_thread::sleep_for(laterOn);
        const std::string sentinel = folder / (c.rules[0].folder + "/sentinel.png");
        writeFile(sentinel);
        ASSERT_TRUE(fake.waitForCall(sentinel));

        if (c.owner) {
            ASSERT_TRUE(fake.waitForCall(file));
            EXPECT_EQ(fake.callFor(file)->rule, rules[static_cast<qsizetype>(*c.owner)]);
            EXPECT_EQ(fake.count(file), 1);
        } else {
            EXPECT_EQ(fake.count(file), 0);
        }
    }
}

TEST_F(WatchPipelineTest, DownloadIsIgnoredUntilRenamedIntoPlace)
{
    start();
    ASSERT_TRUE(apply({ruleFor(m_folder.path())}).isEmpty());
    const std::string download = path("x.png.crdownload");
    writeFile(download, std::string(4096, 'x'));
    flushWith(path("first.png"));
    EXPECT_EQ(m_fake.count(download), 0);

    stdfs::rename(download, path("x.png"));
    ASSERT_TRUE(m_fake.waitForCall(path("x.png")));
    flushWith(path("last.png"));
    EXPECT_EQ(m_fake.count(path("x.png")), 1);
    EXPECT_EQ(m_fake.count(download), 0);
}

TEST_F(WatchPipelineTest, HiddenFilesNeverEnter)
{
    start();
    ASSERT_TRUE(apply({ruleFor(m_folder.path(), {.watchSubfolders = true})}).isEmpty());
    writeFile(path(".foo.png"));
    writeFile(path("sub/.velmora-0123.tmp"));
    writeFile(path(".hidden.JPG"));
    flushWith(path("visible.png"));
    ASSERT_EQ(m_fake.calls().size(), 1u);
}

// --- debounce and stability ---

TEST_F(WatchPipelineTest, FileWrittenInOneGoIsProcessedOnceAfterDebounceAndOneInterval)
{
    const Timing timing {.debounce = 120ms, .stabilityInterval = 60ms, .stabilityTimeout = 5s};
    start(timing);
    ASSERT_TRUE(apply({ruleFor(m_folder.path())}).isEmpty());
    stdfs::create_directories(path("elsewhere"));

    const struct
    {
        const char *name;
        bool renamedIntoPlace; // one event; else created, written and closed in place
    } cases[] = {{"renamed into place", true}, {"written in place", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shot = path(std::string("Screenshot ") + c.name + ".png");
        const std::string written = c.renamedIntoPlace ? path("elsewhere/shot.png") : shot;
        Clock::time_point firstEvent = Clock::now();
        {
            std::ofstream out(written, std::ios::binary);
            out << std::string(100'000, 's');
        }
        if (c.renamedIntoPlace) {
            firstEvent = Clock::now();
            stdfs::rename(written, shot);
        }
        ASSERT_TRUE(m_fake.waitForCall(shot));
        // Events may reach the pipeline late, never early: no processing before debounce and one
        // interval have passed since the first event.
        const auto delay = m_fake.callFor(shot)->start - firstEvent;
        EXPECT_GE(delay, timing.debounce + timing.stabilityInterval);
        EXPECT_LT(delay, 5s);
        EXPECT_EQ(m_fake.callFor(shot)->size, 100'000);
    }
    flushWith(path("next.png"));
    EXPECT_EQ(m_fake.calls().size(), 3u);
}

TEST_F(WatchPipelineTest, FileWrittenInSlowChunksIsProcessedOnceComplete)
{
    // Chunks come faster than the debounce, and pause longer than the stability interval: only a
    // stage that restarts with every event waits for the whole file.
    start({.debounce = 300ms, .stabilityInterval = 20ms, .stabilityTimeout = 5s});
    ASSERT_TRUE(apply({ruleFor(m_folder.path())}).isEmpty());

    const std::string download = path("photo.jpg");
    const std::string chunk(16 * 1024, 'c');
    constexpr int chunks = 16;
    {
        std::ofstream out(download, std::ios::binary);
        for (int i = 0; i < chunks; ++i) {
            out << chunk;
            out.flush();
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_TRUE(m_fake.waitForCall(download));
    EXPECT_EQ(m_fake.callFor(download)->size, static_cast<std::int64_t>(chunk.size()) * chunks);
    flushWith(path("next.png"));
    EXPECT_EQ(m_fake.count(download), 1);
}

TEST_F(WatchPipelineTest, EmptyFileNeverSettlesAndNothingKeepsRunning)
{
    start({.debounce = 120ms, .stabilityInterval = 20ms, .stabilityTimeout = 150ms});
    ASSERT_TRUE(apply({ruleFor(m_folder.path())}).isEmpty());
    const std::string empty = path("empty.png");
    writeFile(empty, "");
    std::this_thread::sleep_for(500ms); // well past debounce + timeout: dropped
    flushWith(path("sentinel.png"));
    EXPECT_EQ(m_fake.count(empty), 0);

    // Dropped files leave no timer behind: the pipeline's thread sleeps.
    std::this_thread::sleep_for(100ms);
    const std::set<std::string> worker = threadsNamed("velmora.watch");
    ASSERT_EQ(worker.size(), 1u);
    const long before = contextSwitches(*worker.begin());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(contextSwitches(*worker.begin()), before);

    // Its next event starts over.
    writeFile(empty, "now with content");
    ASSERT_TRUE(m_fake.waitForCall(empty));
    flushWith(path("last.png"));
    EXPECT_EQ(m_fake.count(empty), 1);
}

TEST_F(WatchPipelineTest, FileStillChangingPastTheTimeoutIsDroppedAndRetriedOnItsNextEvent)
{
    start({.debounce = 120ms, .stabilityInterval = 20ms, .stabilityTimeout = 200ms});
    ASSERT_TRUE(apply({ruleFor(m_folder.path())}).isEmpty());
    const std::string busy = path("busy.png");
    writeFile(busy);
    // Only its modification time keeps changing, which brings metadata events alone: the
    // pipeline sees no new content event and the file never stops changing under its samples.
    const auto until = Clock::now() + 700ms;
    for (long second = 1'000'000'000; Clock::now() < until; ++second) {
        const timespec times[2] = {{second, 0}, {second, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, busy.c_str(), times, 0), 0);
        std::this_thread::sleep_for(5ms);
    }
    // Had it not been dropped, it would settle now, before the sentinel.
    flushWith(path("sentinel.png"));
    EXPECT_EQ(m_fake.count(busy), 0);

    writeFile(busy, " more");
    ASSERT_TRUE(m_fake.waitForCall(busy));
    flushWith(path("last.png"));
    EXPECT_EQ(m_fake.count(busy), 1);
}

TEST_F(WatchPipelineTest, NewSubfolderWithFilesInIt)
{
    const struct
    {
        const char *name;
        bool movedIn;
    } cases[] = {{"created in place", false}, {"moved in", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryFolder folder;
        FakeProcessing fake;
        WatchPipeline pipeline(fake.process(), fastTiming, fake.recorder());
        stdfs::create_directories(folder / "watched");
        stdfs::create_directories(folder / "outside");
        ASSERT_TRUE(
            pipeline.setRules({ruleFor(folder / "watched", {.watchSubfolders = true})}).result().isEmpty());

        const std::string made = folder / (c.movedIn ? "outside/new" : "watched/new");
        stdfs::create_directory(made);
        for (int i = 0; i < 5; ++i)
            writeFile(made + "/" + std::to_string(i) + ".png");
        if (c.movedIn)
            stdfs::rename(made, folder / "watched/new");
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(fake.waitForCall(folder / ("watched/new/" + std::to_string(i) + ".png"))) << i;
        std::this_thread::sleep_for(laterOn);
        writeFile(folder / "watched/sentinel.png");
        ASSERT_TRUE(fake.waitForCall(folder / "watched/sentinel.png"));
        EXPECT_EQ(fake.calls().size(), 6u);
    }
}

// --- rules ---

TEST_F(WatchPipelineTest, SetRulesKeepsReplacesAndReports)
{
    start();
    for (const char *name : {"A", "B", "C"})
        stdfs::create_directories(path(name));
    writeFile(path("plain-file"));
    FolderRule a = ruleFor(path("A"));
    FolderRule b = ruleFor(path("B"));
    const FolderRule missing = ruleFor(path("missing"));
    const FolderRule notAFolder = ruleFor(path("plain-file"));
    const FolderRule disabled = ruleFor(path("C"), {.isEnabled = false});
    const FolderRule quickDrop = ruleFor("");

    EXPECT_EQ(
        apply({a, missing, b, notAFolder, disabled, quickDrop}), (QList<QUuid> {missing.id, notAFolder.id}));
    EXPECT_EQ(watchedFolderCount(), 2);
    // The two that cannot be watched wait for a folder at their paths.
    const std::set<std::string> all = watcherThreads(4);
    EXPECT_EQ(all.size(), 4u);

    // Unchanged rules keep their watchers.
    EXPECT_EQ(apply({a, missing, b, notAFolder, disabled, quickDrop}).size(), 2);
    EXPECT_EQ(watcherThreads(4), all);
    EXPECT_EQ(apply({a, b}).size(), 0);
    const std::set<std::string> threads = watcherThreads(2);
    ASSERT_EQ(threads.size(), 2u);

    // New settings for the same folder: same watcher, the new settings apply.
    a.formats = {ImageFormat::png};
    a.preset = CompressionPreset::highQuality;
    EXPECT_EQ(apply({a, b}).size(), 0);
    EXPECT_EQ(watcherThreads(2), threads);
    writeFile(path("A/shot.png"));
    ASSERT_TRUE(m_fake.waitForCall(path("A/shot.png")));
    EXPECT_EQ(m_fake.callFor(path("A/shot.png"))->rule, a);

    // A new folder for B: a new watcher there, the old one stops.
    b.path = QString::fromStdString(path("C"));
    EXPECT_EQ(apply({a, b}).size(), 0);
    const std::set<std::string> replaced = watcherThreads(2);
    ASSERT_EQ(replaced.size(), 2u);
    std::vector<std::string> kept;
    std::set_intersection(
        threads.begin(), threads.end(), replaced.begin(), replaced.end(), std::back_inserter(kept));
    EXPECT_EQ(kept.size(), 1u);
    writeFile(path("B/old.png"));
    flushWith(path("C/new.png"));
    EXPECT_EQ(m_fake.callFor(path("C/new.png"))->rule, b);
    EXPECT_EQ(m_fake.count(path("B/old.png")), 0);

    // A folder that appears is picked up at the next application.
    stdfs::create_directories(path("missing"));
    EXPECT_EQ(apply({a, b, missing}).size(), 0);
    EXPECT_EQ(watchedFolderCount(), 3);
    EXPECT_EQ(watcherThreads(3).size(), 3u);
}

// Folders are checked and settling files sampled through the file system the pipeline is given.
TEST_F(WatchPipelineTest, FoldersAndFilesAreLookedAtThroughTheGivenFileSystem)
{
    using Operation = fs::FaultInjectingFileSystem::Operation;
    fs::FaultInjectingFileSystem fileSystem;
    fileSystem.failWhen(
        [](const fs::FaultInjectingFileSystem::Call &call) {
            return (call.operation == Operation::isFolder && call.path.ends_with("/A"))
                || (call.operation == Operation::status && call.path.ends_with("/unseen.png"));
        },
        EIO);
    m_pipeline =
        std::make_unique<WatchPipeline>(m_fake.process(), fastTiming, m_fake.recorder(), fileSystem);
    for (const char *name : {"A", "B"})
        stdfs::create_directories(path(name));
    const FolderRule a = ruleFor(path("A"));
    EXPECT_EQ(apply({a, ruleFor(path("B"))}), QList<QUuid> {a.id});

    writeFile(path("B/unseen.png"));
    flushWith(path("B/seen.png"));
    EXPECT_EQ(m_fake.count(path("B/unseen.png")), 0);
    m_pipeline.reset(); // before the file system goes
}

TEST_F(WatchPipelineTest, HomeDesktopAndItsResolvedFolderAreOneRoot)
{
    stdfs::create_directories(path("home"));
    stdfs::create_directories(path("Pictures/Desktop"));
    stdfs::create_directory_symlink(path("Pictures/Desktop"), path("home/Desktop"));
    test::ScopedEnvironmentVariable home("HOME", path("home"));
    start();

    FolderRule desktop = ruleFor("~/Desktop");
    ASSERT_TRUE(apply({desktop}).isEmpty());
    const std::set<std::string> threads = watcherThreads(1);
    ASSERT_EQ(threads.size(), 1u);
    writeFile(path("Pictures/Desktop/one.png"));
    ASSERT_TRUE(m_fake.waitForCall(path("Pictures/Desktop/one.png")));

    for (const std::string &spelling :
        {path("Pictures/Desktop"), path("home/Desktop"), path("home/Desktop/")}) {
        SCOPED_TRACE(spelling);
        desktop.path = QString::fromStdString(spelling);
        ASSERT_TRUE(apply({desktop}).isEmpty());
        EXPECT_EQ(watcherThreads(1), threads);
    }
    writeFile(path("Pictures/Desktop/two.png"));
    ASSERT_TRUE(m_fake.waitForCall(path("Pictures/Desktop/two.png")));
    EXPECT_EQ(m_fake.callFor(path("Pictures/Desktop/two.png"))->rule, desktop);
}

// --- watching that follows the folder ---

namespace {

// Every watch status the pipeline tells, and a wait for one that holds.
class StatusLog
{
public:
    WatchPipeline::OnWatchStatus handler()
    {
        return [this](WatchStatus status) {
            std::lock_guard lock(m_mutex);
            m_statuses.push_back(std::move(status));
            m_changed.notify_all();
        };
    }
    bool waitFor(const std::function<bool(const WatchStatus &)> &holds)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return !m_statuses.empty() && holds(m_statuses.back()); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<WatchStatus> m_statuses;
};

// The inodes the process's inotify instances watch (from /proc/self/fdinfo).
std::set<unsigned long> watchedInodes()
{
    std::set<unsigned long> inodes;
    for (const auto &entry : stdfs::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream info(entry.path());
        for (std::string line; std::getline(info, line);) {
            const std::size_t at = line.find(" ino:");
            if (line.starts_with("inotify wd:") && at != std::string::npos)
                inodes.insert(std::stoul(line.substr(at + 5), nullptr, 16));
        }
    }
    return inodes;
}

unsigned long inodeOf(const std::string &path)
{
    struct stat status
    {
    };
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

} // namespace

// Deleted and made again, renamed away and replaced: the rule is unavailable at once and available
// again when its folder is back, and files in it are processed again - all without a new setRules.
TEST_F(WatchPipelineTest, ARuleWhoseFolderGoesIsUnavailableAtOnceAndBackWhenItIs)
{
    start();
    StatusLog statuses;
    m_pipeline->setWatchStatusHandler(statuses.handler()).waitForFinished();
    const FolderRule rule = ruleFor(path("Shots"));
    const FolderRule other = ruleFor(path("Other"));
    stdfs::create_directories(path("Shots"));
    stdfs::create_directories(path("Other"));
    ASSERT_TRUE(apply({rule, other}).isEmpty());
    const auto isUnavailable = [&](const WatchStatus &status) {
        return status.unavailableRuleIDs == QList<QUuid> {rule.id};
    };
    const auto isWatched = [](const WatchStatus &status) { return status.unavailableRuleIDs.isEmpty(); };

    stdfs::remove(path("Shots"));
    ASSERT_TRUE(statuses.waitFor(isUnavailable));
    EXPECT_EQ(watchedFolderCount(), 1);
    stdfs::create_directories(path("Shots"));
    ASSERT_TRUE(statuses.waitFor(isWatched));
    EXPECT_EQ(watchedFolderCount(), 2);
    flushWith(path("Shots/after-return.png"));

    // Moved away, and a folder made elsewhere moved into its place: what arrived in it
    // meanwhile comes through, what it held long before does not.
    writeFile(path("Stash/long-before.png"));
    std::this_thread::sleep_for(1200ms); // older than the second the watcher allows file times
    stdfs::rename(path("Shots"), path("Shots.away"));
    ASSERT_TRUE(statuses.waitFor(isUnavailable));
    writeFile(path("Stash/while-away.png"));
    stdfs::rename(path("Stash"), path("Shots"));
    ASSERT_TRUE(statuses.waitFor(isWatched));
    ASSERT_TRUE(m_fake.waitForCall(path("Shots/while-away.png")));
    flushWith(path("Shots/back-again.png"));
    EXPECT_EQ(m_fake.count(path("Shots/long-before.png")), 0) << "it was there before the folder came";
}

TEST_F(WatchPipelineTest, ARuleOnALinkFollowsItWhenItIsPointedElsewhere)
{
    start();
    stdfs::create_directories(path("one"));
    stdfs::create_directories(path("two"));
    stdfs::create_directory_symlink(path("one"), path("Shots"));
    ASSERT_TRUE(apply({ruleFor(path("Shots"))}).isEmpty());
    flushWith(path("one/first.png"));

    stdfs::remove(path("Shots"));
    stdfs::create_directory_symlink(path("two"), path("Shots"));
    std::this_thread::sleep_for(laterOn);
    writeFile(path("one/not-any-more.png"));
    flushWith(path("two/followed.png"));
    EXPECT_EQ(m_fake.count(path("one/not-any-more.png")), 0);
}

// A rule that does not watch subfolders costs one watch however many there are.
TEST_F(WatchPipelineTest, WithoutSubfoldersNoSubfolderIsWatched)
{
    start();
    for (int i = 0; i < 60; ++i)
        stdfs::create_directories(path("Shots/sub" + std::to_string(i)));
    for (const bool subfolders : {false, true}) {
        SCOPED_TRACE(subfolders ? "with subfolders" : "without");
        ASSERT_TRUE(apply({ruleFor(path("Shots"), {.watchSubfolders = subfolders})}).isEmpty());
        const std::set<unsigned long> watched = watchedInodes();
        EXPECT_TRUE(watched.contains(inodeOf(path("Shots"))));
        int subfoldersWatched = 0;
        for (int i = 0; i < 60; ++i)
            subfoldersWatched += watched.contains(inodeOf(path("Shots/sub" + std::to_string(i)))) ? 1 : 0;
        EXPECT_EQ(subfoldersWatched, subfolders ? 60 : 0);
    }
}

TEST_F(WatchPipelineTest, StoppingLeavesQueuedFilesUnprocessed)
{
    const struct
    {
        const char *name;
        bool emptyRules; // setRules([]), else stop()
    } cases[] = {{"empty rule list", true}, {"stop", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryFolder folder;
        FakeProcessing fake;
        WatchPipeline pipeline(fake.process(), fastTiming, fake.recorder());
        ASSERT_TRUE(pipeline.setRules({ruleFor(folder.path())}).result().isEmpty());

        fake.hold();
        writeFile(folder / "first.png");
        ASSERT_TRUE(fake.waitForCall(folder / "first.png"));
        for (const char *name : {"a.png", "b.png", "c.png"})
            writeFile(folder / name);
        std::this_thread::sleep_for(500ms); // settled and queued behind the held file

        if (c.emptyRules)
            EXPECT_TRUE(pipeline.setRules({}).result().isEmpty());
        else
            pipeline.stop().waitForFinished();
        EXPECT_EQ(pipeline.watchedFolderCount().result(), 0);
        EXPECT_TRUE(watcherThreads(0).empty());
        writeFile(folder / "while-stopped.png");

        fake.release();
        ASSERT_TRUE(fake.waitForReports(1)); // the file in flight ends normally
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(fake.calls().size(), 1u);
        EXPECT_EQ(fake.reported(), std::vector<std::string> {folder / "first.png"});
    }
}

// --- processing ---

TEST_F(WatchPipelineTest, ManyFilesInTwoFoldersAreProcessedStrictlyOneAtATimeInOrder)
{
    start();
    stdfs::create_directories(path("A"));
    stdfs::create_directories(path("B"));
    ASSERT_TRUE(apply({ruleFor(path("A")), ruleFor(path("B"))}).isEmpty());

    constexpr int perFolder = 100;
    std::map<std::string, std::vector<std::string>> written;
    for (int i = 0; i < perFolder; ++i) {
        for (const char *folder : {"A", "B"}) {
            const std::string file = path(std::string(folder) + "/" + std::to_string(i) + ".png");
            writeFile(file);
            written[path(folder)].push_back(file);
        }
    }
    ASSERT_TRUE(m_fake.waitForReports(2 * perFolder));
    const std::vector<FakeProcessing::Call> calls = m_fake.calls();
    EXPECT_FALSE(m_fake.overlapped());

    // Each file once; the outcomes in processing order; each folder's files in the order they
    // settled, which is the order they were written in.
    std::vector<std::string> processed;
    std::map<std::string, std::vector<std::string>> perFolderOrder;
    for (const auto &call : calls) {
        processed.push_back(call.path);
        perFolderOrder[parentOf(call.path)].push_back(call.path);
    }
    EXPECT_EQ(std::set<std::string>(processed.begin(), processed.end()).size(), processed.size());
    EXPECT_EQ(m_fake.reported(), processed);
    EXPECT_EQ(perFolderOrder, written);
}

TEST_F(WatchPipelineTest, SkippedOutcomesAreNotReported)
{
    m_fake.endsFailed = false;
    start();
    ASSERT_TRUE(apply({ruleFor(m_folder.path())}).isEmpty());
    writeFile(path("one.png"));
    writeFile(path("two.png"));
    ASSERT_TRUE(m_fake.waitForCall(path("one.png")));
    ASSERT_TRUE(m_fake.waitForCall(path("two.png")));
    flushWith(path("three.png"));
    EXPECT_TRUE(m_fake.reported().empty());
    EXPECT_FALSE(m_fake.overlapped());
}

// A record whose future ends cancelled (its promise was dropped, say because the recording object
// went away) must not hold up the files behind it.
TEST_F(WatchPipelineTest, CancelledOutcomeFutureReleasesTheNextFile)
{
    std::atomic<int> reports = 0;
    test::FunctionRecorder dropping([&](ProcessingOutcome) {
        ++reports;
        QPromise<void> dropped;
        dropped.start();
        return dropped.future();
    });
    WatchPipeline pipeline(m_fake.process(), fastTiming, dropping);
    ASSERT_TRUE(pipeline.setRules({ruleFor(m_folder.path())}).result().isEmpty());
    writeFile(path("one.png"));
    writeFile(path("two.png"));
    ASSERT_TRUE(m_fake.waitForCall(path("one.png")));
    ASSERT_TRUE(m_fake.waitForCall(path("two.png"))); // the first file's turn ended
    for (const auto until = Clock::now() + 10s; reports.load() < 2 && Clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(reports.load(), 2);
}

TEST_F(WatchPipelineTest, DestroyedWhileBusyCallsNothingAfterwards)
{
    start();
    ASSERT_TRUE(apply({ruleFor(m_folder.path())}).isEmpty());
    m_fake.hold();
    writeFile(path("held.png"));
    ASSERT_TRUE(m_fake.waitForCall(path("held.png")));
    writeFile(path("queued.png"));
    std::this_thread::sleep_for(400ms);
    writeFile(path("pending.png"));
    QFuture<int> count = m_pipeline->watchedFolderCount();

    m_pipeline.reset();
    EXPECT_TRUE(watcherThreads(0).empty());
    EXPECT_TRUE(threadsNamed("velmora.watch", 0).empty());
    count.waitForFinished(); // answered, or cancelled with the pipeline
    m_fake.release();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_fake.calls().size(), 1u);
    EXPECT_TRUE(m_fake.reported().empty());
}

// The real processor and engine on a real PNG: the result is recorded once, neither the result
// file nor a skipped file is reported.
TEST(WatchPipelineEndToEnd, ScreenshotIsCompressedAndReportedOnce)
{
    test::Sandbox sandbox;
    FileProcessor processor;
    OutcomeLog log;
    WatchPipeline pipeline(processor, fastTiming, log);
    const std::string photos = sandbox.photos();
    ASSERT_TRUE(pipeline.setRules({ruleFor(photos, {.minimumFileSizeKB = 1})}).result().isEmpty());

    const test::Bytes png = test::noisyPNG(160, 120);
    test::writeBytes(photos + "/tiny.png", std::span(png).first(200)); // too small: skipped
    test::writeBytes(photos + "/Shot.png", png);
    const auto first = log.waitFor(1);
    ASSERT_TRUE(first);
    const auto *compressed = first->at(0).compressed();
    ASSERT_NE(compressed, nullptr);
    EXPECT_EQ(compressed->record.originalPath, photos + "/Shot.png");
    EXPECT_EQ(compressed->record.outputPath, photos + "/Shot-min.png");
    EXPECT_LT(compressed->record.compressedSize, compressed->record.originalSize);
    EXPECT_TRUE(stdfs::exists(photos + "/Shot-min.png"));

    // A name that is no UTF-8 (0xFF) goes from the event to the record byte for byte.
    std::this_thread::sleep_for(200ms);
    test::writeBytes(photos + "/Later\xff.png", png);
    const auto both = log.waitFor(2);
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2u);
    EXPECT_EQ(both->at(1).path(), photos + "/Later\xff.png");
    ASSERT_NE(both->at(1).compressed(), nullptr);
    EXPECT_EQ(both->at(1).compressed()->record.outputPath, photos + "/Later\xff-min.png");
    EXPECT_TRUE(stdfs::exists(photos + "/Later\xff-min.png"));
}

// A file saved again while it is compressed gets nothing the first time, and its new version is
// compressed on the event its save brought.
TEST(WatchPipelineEndToEnd, AFileSavedAgainWhileItIsCompressedComesRoundAgain)
{
    test::Sandbox sandbox;
    const std::string path = sandbox.photos() + "/Shot.png";
    const test::Bytes first = test::imageLike(20'000, 1), second = test::imageLike(30'000, 2);
    FileProcessor processor;
    std::atomic<int> compressions = 0;
    processor.setCompressor([&](std::span<const std::uint8_t>, const CompressionOptions &) {
        if (compressions++ == 0)
            test::writeBytes(path, second); // the user saves again meanwhile
        return ImageCompressor::Result(
            CompressionResult {test::Bytes(100, 3), ImageFormat::png, ImageFormat::png, 8, 8});
    });
    OutcomeLog log;
    WatchPipeline pipeline(processor, fastTiming, log);
    ASSERT_TRUE(pipeline.setRules({ruleFor(sandbox.photos())}).result().isEmpty());

    test::writeBytes(path, first);

    const auto outcomes = log.waitFor(1);
    ASSERT_TRUE(outcomes);
    ASSERT_NE(outcomes->at(0).compressed(), nullptr);
    EXPECT_EQ(outcomes->at(0).compressed()->record.originalSize, static_cast<qint64>(second.size()));
    EXPECT_EQ(compressions, 2);
    EXPECT_EQ(test::readBytes(path), second);
    EXPECT_TRUE(ProcessedMarker::isMarked(path));
}

} // namespace
