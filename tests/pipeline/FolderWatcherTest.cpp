#include "pipeline/FolderWatcher.h"

#include "platform/events/EventTestSupport.h"
#include "support/OwnNamespaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;
using events::EventFlags;
using Event = FolderWatcher::Event;
using Batch = std::vector<Event>;

namespace {

// Keeps every delivered batch and lets the test wait for a particular event.
class Recorder
{
public:
    FolderWatcher::Handler handler()
    {
        return [this](Batch batch) { add(std::move(batch)); };
    }
    void add(Batch batch)
    {
        std::lock_guard lock(m_mutex);
        m_batches.push_back(std::move(batch));
        m_changed.notify_all();
    }
    // Index of the first batch holding an event about `path` with all of `flags`, or -1.
    int batchOf(const std::string &path, std::uint32_t flags = 0) const
    {
        std::lock_guard lock(m_mutex);
        return find(path, flags);
    }
    bool waitFor(const std::string &path, std::uint32_t flags = 0)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return find(path, flags) >= 0; });
    }
    std::size_t batchCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_batches.size();
    }
    int countOf(const std::string &path, std::uint32_t flags) const
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const auto &batch : m_batches) {
            for (const auto &event : batch)
                count += event.path == path && (event.flags & flags) == flags;
        }
        return count;
    }

private:
    int find(const std::string &path, std::uint32_t flags) const
    {
        for (std::size_t i = 0; i < m_batches.size(); ++i) {
            if (hasEvent(m_batches[i], path, flags))
                return static_cast<int>(i);
        }
        return -1;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Batch> m_batches;
};

// Threads of this process carrying the watcher's (kernel-shortened) name. A thread that has
// just ended may stay listed for a moment, so this waits a little for `expected`.
int watcherThreads(int expected = 0)
{
    int count = 0;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    do {
        count = 0;
        for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            count += name == std::string(FolderWatcher::queueLabel).substr(0, 15);
        }
        if (count == expected)
            break;
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return count;
}

} // namespace

TEST(FolderWatcherEvent, DerivedFlags)
{
    const struct
    {
        std::uint32_t flags;
        bool isFile;
        bool isContentChange;
    } cases[] = {
        {EventFlags::itemCreated | EventFlags::itemIsFile, true, true},
        {EventFlags::itemRenamed | EventFlags::itemIsFile, true, true},
        {EventFlags::itemModified | EventFlags::itemIsDir, false, true},
        {EventFlags::itemRemoved | EventFlags::itemIsFile, true, false},
        {EventFlags::itemInodeMetaMod | EventFlags::itemXattrMod | EventFlags::itemIsFile, true, false},
        {EventFlags::mustScanSubDirs, false, false},
    };
    for (const auto &c : cases) {
        const Event event {"/x", c.flags};
        EXPECT_EQ(event.isFile(), c.isFile) << std::hex << c.flags;
        EXPECT_EQ(event.isContentChange(), c.isContentChange) << std::hex << c.flags;
        EXPECT_TRUE(event.has(c.flags));
        EXPECT_FALSE(event.has(~c.flags));
    }
}

// Events from the whole tree arrive on the watcher's own low-priority thread; starting twice
// keeps one stream and one thread.
TEST(FolderWatcher, DeliversTreeEventsOnOneNamedLowPriorityThread)
{
    TempTree tree;
    makeFolders(tree / "a/b");
    Recorder recorder;
    std::mutex seenMutex;
    std::string threadName;
    int niceness = 0;
    std::thread::id deliveredOn;
    FolderWatcher watcher(tree.path(), 20ms, [&](Batch batch) {
        {
            std::lock_guard lock(seenMutex);
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadName = name;
            niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            deliveredOn = std::this_thread::get_id();
        }
        recorder.add(std::move(batch));
    });
    EXPECT_EQ(watcherThreads(), 0);
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(watcher.isRunning());
    EXPECT_EQ(watcherThreads(1), 1);

    writeFile(tree / "a/b/shot.png");
    writeFile(tree / "marker");
    ASSERT_TRUE(recorder.waitFor(tree / "a/b/shot.png", EventFlags::itemModified));
    ASSERT_TRUE(recorder.waitFor(tree / "marker", EventFlags::itemModified));
    EXPECT_EQ(recorder.countOf(tree / "a/b/shot.png", EventFlags::itemCreated), 1);
    const int index =
        recorder.batchOf(tree / "a/b/shot.png", EventFlags::itemCreated | EventFlags::itemIsFile);
    EXPECT_GE(index, 0);
    {
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(threadName, "app.velmora.wat");
        EXPECT_GE(niceness, 10);
        EXPECT_NE(deliveredOn, std::this_thread::get_id());
    }

    watcher.stop();
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
    EXPECT_EQ(watcherThreads(), 0);
}

TEST(FolderWatcher, StopWithoutStartIsHarmless)
{
    TempTree tree;
    Recorder recorder;
    FolderWatcher idle(tree.path(), 20ms, recorder.handler());
    idle.stop();
    EXPECT_FALSE(idle.isRunning());
    EXPECT_EQ(idle.state(), FolderWatcher::State {});
    EXPECT_EQ(watcherThreads(), 0);
}

// A folder that is not there yet is waited for; when it comes, brand new, what it already holds
// is reported too (it all arrived after the folder was found missing).
TEST(FolderWatcher, AMissingFolderIsWaitedForAndWatchedWhenItComes)
{
    TempTree tree;
    Recorder recorder;
    const std::string path = tree / "later/Shots";
    FolderWatcher watcher(path, 20ms, recorder.handler());
    EXPECT_FALSE(watcher.start());
    EXPECT_TRUE(watcher.isRunning()) << "waiting";
    EXPECT_FALSE(watcher.state().isWatching);
    EXPECT_EQ(watcher.state().error, ENOENT);

    makeFolders(path);
    writeFile(path + "/early.png");
    ASSERT_TRUE(recorder.waitFor(path, EventFlags::rootChanged | EventFlags::itemCreated));
    EXPECT_TRUE(recorder.waitFor(path + "/early.png", EventFlags::itemCreated));
    EXPECT_EQ(watcher.state(), (FolderWatcher::State {path, true, 0, {}}));
    writeFile(path + "/next.png");
    EXPECT_TRUE(recorder.waitFor(path + "/next.png", EventFlags::itemCreated));
}

// A restarted watcher gets a fresh stream: nothing from while it was stopped.
TEST(FolderWatcher, RestartReportsOnlyWhatFollows)
{
    TempTree tree;
    Recorder recorder;
    FolderWatcher watcher(tree.path(), 20ms, recorder.handler());
    ASSERT_TRUE(watcher.start());
    writeFile(tree / "first.png");
    ASSERT_TRUE(recorder.waitFor(tree / "first.png"));
    watcher.stop();

    writeFile(tree / "while-stopped.png");
    ASSERT_TRUE(watcher.start());
    writeFile(tree / "after.png");
    ASSERT_TRUE(recorder.waitFor(tree / "after.png"));
    EXPECT_LT(recorder.batchOf(tree / "while-stopped.png"), 0);
}

// With a generous latency: the first change after a quiet spell goes out alone and at once
// (a deferring stream would hold it with the next two); changes that follow within the window,
// even far apart, come together in the next batch.
TEST(FolderWatcher, DeliversFirstEventAtOnceAndGathersTheRest)
{
    TempTree tree;
    Recorder recorder;
    FolderWatcher watcher(tree.path(), 2s, recorder.handler());
    ASSERT_TRUE(watcher.start());

    makeFolders(tree / "a");
    std::this_thread::sleep_for(500ms);
    makeFolders(tree / "b");
    std::this_thread::sleep_for(500ms);
    makeFolders(tree / "c");
    ASSERT_TRUE(recorder.waitFor(tree / "c"));

    EXPECT_EQ(recorder.batchOf(tree / "a"), 0);
    EXPECT_EQ(recorder.batchOf(tree / "b"), 1);
    EXPECT_EQ(recorder.batchOf(tree / "c"), 1);
    EXPECT_EQ(recorder.batchCount(), 2u);
}

// Under a steady stream of changes, stopped while a batch is being handled: stop() waits for
// that batch, and no handler runs once it has returned.
TEST(FolderWatcher, NoBatchArrivesOnceStopReturns)
{
    TempTree tree;
    std::atomic<int> batches {0};
    std::atomic<bool> inHandler {false};
    FolderWatcher watcher(tree.path(), 5ms, [&](Batch) {
        inHandler = true;
        ++batches;
        std::this_thread::sleep_for(20ms);
        inHandler = false;
    });
    ASSERT_TRUE(watcher.start());
    std::atomic<bool> writing {true};
    std::thread writer([&] {
        for (int i = 0; writing; ++i) {
            writeFile(tree / ("f" + std::to_string(i % 50)));
            std::this_thread::sleep_for(1ms);
        }
    });
    while (batches < 3 || !inHandler)
        std::this_thread::sleep_for(1ms);
    watcher.stop();
    EXPECT_FALSE(inHandler.load());
    const int atStop = batches;
    std::this_thread::sleep_for(100ms);
    writing = false;
    writer.join();
    EXPECT_EQ(batches.load(), atStop);
}

// The handler may stop its own watcher, or destroy it, without deadlock; nothing follows.
TEST(FolderWatcher, HandlerCanStopOrDestroyItsOwnWatcher)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "stop");
        TempTree tree;
        std::atomic<int> batches {0};
        std::atomic<bool> done {false};
        std::unique_ptr<FolderWatcher> watcher;
        watcher = std::make_unique<FolderWatcher>(tree.path(), 5ms, [&](Batch) {
            ++batches;
            if (destroy)
                watcher.reset();
            else
                watcher->stop();
            done = true;
        });
        ASSERT_TRUE(watcher->start());
        writeFile(tree / "one.png");
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(done);
        writeFile(tree / "two.png");
        writeFile(tree / "three.png");
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(batches.load(), 1);
        EXPECT_EQ(watcherThreads(), 0);
        if (!destroy) {
            EXPECT_FALSE(watcher->isRunning());
        }
    }
}

// The folder deleted and made again, or moved away and another moved in its place: the watcher
// says so at once and goes on with what the path names now. What was in a folder before it came
// (moved in) is not reported; what arrives afterwards is.
TEST(FolderWatcher, FollowsThePathWhenItsFolderGoesAndComes)
{
    TempTree tree;
    const std::string path = tree / "Shots";
    makeFolders(path);
    Recorder recorder;
    FolderWatcher watcher(path, 20ms, recorder.handler());
    ASSERT_TRUE(watcher.start());

    std::filesystem::remove(path);
    ASSERT_TRUE(recorder.waitFor(path, EventFlags::rootChanged | EventFlags::itemRemoved));
    EXPECT_FALSE(watcher.state().isWatching);
    makeFolders(path);
    ASSERT_TRUE(recorder.waitFor(path, EventFlags::rootChanged | EventFlags::itemCreated));
    writeFile(path + "/again.png");
    EXPECT_TRUE(recorder.waitFor(path + "/again.png", EventFlags::itemCreated));

    // Moved away, and a folder made well before moved into its place.
    makeFolders(tree / "Other");
    writeFile(tree / "Other/old.png");
    std::this_thread::sleep_for(1200ms); // beyond the second the watcher allows file times
    std::filesystem::rename(path, tree / "Shots.old");
    std::filesystem::rename(tree / "Other", path);
    writeFile(tree / "Shots.old/elsewhere.png");
    writeFile(path + "/new.png");
    ASSERT_TRUE(recorder.waitFor(path + "/new.png", EventFlags::itemCreated));
    EXPECT_LT(recorder.batchOf(path + "/old.png"), 0) << "there before";
    EXPECT_LT(recorder.batchOf(tree / "Shots.old/elsewhere.png"), 0);
    EXPECT_LT(recorder.batchOf(path + "/elsewhere.png"), 0) << "never under the old path";
    EXPECT_TRUE(watcher.state().isWatching);
}

// A folder along the path renamed: the watched folder itself was not touched, but the path names
// nothing now - until the path is there again.
TEST(FolderWatcher, AFolderAlongThePathRenamedIsNoticed)
{
    TempTree tree;
    const std::string path = tree / "Pictures/2026/Shots";
    makeFolders(path);
    Recorder recorder;
    FolderWatcher watcher(path, 20ms, recorder.handler());
    ASSERT_TRUE(watcher.start());

    std::filesystem::rename(tree / "Pictures", tree / "Pics");
    ASSERT_TRUE(recorder.waitFor(path, EventFlags::rootChanged | EventFlags::itemRemoved));
    EXPECT_FALSE(watcher.state().isWatching);
    writeFile(tree / "Pics/2026/Shots/moved.png");

    makeFolders(path);
    ASSERT_TRUE(recorder.waitFor(path, EventFlags::rootChanged | EventFlags::itemCreated));
    writeFile(path + "/back.png");
    ASSERT_TRUE(recorder.waitFor(path + "/back.png", EventFlags::itemCreated));
    EXPECT_LT(recorder.batchOf(tree / "Pics/2026/Shots/moved.png"), 0);
    EXPECT_LT(recorder.batchOf(path + "/moved.png"), 0);
}

// A watched link pointed at another folder: the new target is watched, the old one no more.
TEST(FolderWatcher, ALinkPointedElsewhereIsFollowed)
{
    TempTree tree;
    makeFolders(tree / "a");
    makeFolders(tree / "b");
    std::filesystem::create_directory_symlink(tree / "a", tree / "link");
    Recorder recorder;
    FolderWatcher watcher(tree / "link", 20ms, recorder.handler());
    ASSERT_TRUE(watcher.start());
    EXPECT_EQ(watcher.state().root, tree / "a");

    // As ln -sfn does it: a new link renamed over the old one.
    std::filesystem::create_directory_symlink(tree / "b", tree / "link.new");
    std::filesystem::rename(tree / "link.new", tree / "link");
    ASSERT_TRUE(recorder.waitFor(tree / "b", EventFlags::rootChanged | EventFlags::itemCreated));
    EXPECT_EQ(watcher.state().root, tree / "b");
    writeFile(tree / "a/old-target.png");
    writeFile(tree / "b/new-target.png");
    ASSERT_TRUE(recorder.waitFor(tree / "b/new-target.png", EventFlags::itemCreated));
    EXPECT_LT(recorder.batchOf(tree / "a/old-target.png"), 0);
}

TEST(FolderWatcher, WithoutSubfoldersOnlyTheFolderItselfIsWatched)
{
    TempTree tree;
    makeFolders(tree / "sub");
    Recorder recorder;
    FolderWatcher watcher(tree.path(), 20ms, recorder.handler(), false);
    ASSERT_TRUE(watcher.start());
    writeFile(tree / "sub/inside.png");
    writeFile(tree / "top.png");
    ASSERT_TRUE(recorder.waitFor(tree / "top.png", EventFlags::itemCreated));
    std::this_thread::sleep_for(50ms);
    EXPECT_LT(recorder.batchOf(tree / "sub/inside.png"), 0);
}

namespace {

// In a child with user and mount namespaces of its own: a file system mounted over the watched
// folder is watched in its place, and the folder again once unmounted.
int checkMountOverTheFolder(const TempTree &tree)
{
    if (!test::enterOwnNamespaces(true))
        return test::namespaceUnavailable;
    const std::string path = tree / "Shots";
    Recorder recorder;
    FolderWatcher watcher(path, 20ms, recorder.handler());
    if (!watcher.start())
        return 1;
    if (mount("none", path.c_str(), "tmpfs", 0, "size=1m") != 0)
        return test::namespaceUnavailable;
    if (!recorder.waitFor(path, EventFlags::rootChanged | EventFlags::itemCreated))
        return 2;
    writeFile(path + "/on-the-mount.png");
    if (!recorder.waitFor(path + "/on-the-mount.png", EventFlags::itemCreated))
        return 3;
    if (umount(path.c_str()) != 0)
        return 4;
    writeFile(path + "/underneath.png");
    return recorder.waitFor(path + "/underneath.png", EventFlags::itemCreated) ? 0 : 5;
}

// In a child whose user namespace has a watch limit just large enough for the folders along the
// path, the folder and two of its three subfolders: the third subfolder, and then the root of a
// second watcher, do not fit, and the state says so.
int checkWatchLimit(const TempTree &tree)
{
    if (!test::enterOwnNamespaces(false))
        return test::namespaceUnavailable;
    // The watches along the path: every folder from / to the folder's parent.
    int along = 0;
    for (std::filesystem::path at = tree / "Shots"; at != at.root_path(); at = at.parent_path())
        ++along;
    if (!test::setInotifyWatchLimit(along + 3))
        return test::namespaceUnavailable;
    Recorder recorder;
    FolderWatcher watcher(tree / "Shots", 20ms, recorder.handler());
    if (!watcher.start())
        return 1;
    // Which of the three subfolders is listed last is the file system's business.
    const FolderWatcher::State state = watcher.state();
    if (!state.isWatching || state.unwatchedFolders.size() != 1
        || !state.unwatchedFolders[0].starts_with(tree / "Shots/"))
        return 2;
    FolderWatcher other(tree / "Other", 20ms, recorder.handler());
    if (other.start() || other.state().error != ENOSPC
        || other.state().unwatchedFolders != std::vector<std::string> {tree / "Other"})
        return 3;
    return 0;
}

} // namespace

TEST(FolderWatcher, AtTheWatchLimitTheStateSaysWhatIsNotWatched)
{
    TempTree tree;
    for (const char *folder : {"Shots/a", "Shots/b", "Shots/c", "Other"})
        makeFolders(tree / folder);
    const int status = test::exitStatusOf([&] { return checkWatchLimit(tree); });
    if (status == test::namespaceUnavailable)
        GTEST_SKIP() << "no user namespace to lower the watch limit in";
    EXPECT_EQ(status, 0) << "1: not watched, 2: wrong folders left out, 3: a root beyond the "
                            "limit not reported";
}

TEST(FolderWatcher, AFileSystemMountedOverTheFolderIsWatchedInItsPlace)
{
    TempTree tree;
    makeFolders(tree / "Shots");
    const int status = test::exitStatusOf([&] { return checkMountOverTheFolder(tree); });
    if (status == test::namespaceUnavailable)
        GTEST_SKIP() << "no user and mount namespace to mount in";
    EXPECT_EQ(status, 0) << "1: not watched, 2: the mount not noticed, 3: the mount not "
                            "watched, 4: unmount failed, 5: the folder not watched again";
}
