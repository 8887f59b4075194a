/*
 * Runs a recursive inotify stream over real temporary folders and checks the paths and flags it
 * reports, the number of watches it holds and what it does when the kernel gives it less than it
 * needs. Most tests build a tree, open the stream, change the tree and then collect events until a
 * condition holds or time runs out. Because a timeout also returns normally, the tests check the
 * collected events again afterwards. Checks that need a lowered watch limit or a mount run in a
 * child process and answer with an exit status.
 */
#include "platform/events/TreeEventStream.h"

#include "platform/events/EventFlags.h"
#include "platform/events/EventTestSupport.h"
#include "support/OwnNamespaces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velmora;
using namespace velmora::testing;
using events::EventFlags;
using events::TreeEventStream;
using Events = std::vector<TreeEventStream::Event>;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t file = EventFlags::itemIsFile;
constexpr std::uint32_t folder = EventFlags::itemIsDir;

// Reads until `done` holds for everything read so far, or a few seconds pass.
Events collect(TreeEventStream &stream, const std::function<bool(const Events &)> &done,
    std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    // The condition is tested before the first wait, and again after each read over all events
    // gathered so far. The result of poll is not needed: after a timeout or an interruption the
    // read adds nothing new and the deadline ends the loop. On a timeout the caller gets what has
    // arrived, not an error.
    Events events;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done(events)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without end, so the loop has to leave before the
        // remaining time is passed on.
        if (left.count() <= 0)
            break;
        pollfd ready {stream.fd(), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left.count()));
        stream.read(events);
    }
    return events;
}

Events collectUntil(TreeEventStream &stream, const std::string &path, std::uint32_t flags)
{
    // The path and all of the flags must meet in a single event; bits spread over two events for
    // the same path do not count.
    return collect(stream, [&](const Events &events) { return hasEvent(events, path, flags); });
}

std::string describe(const Events &events);

// True when every one of `paths` has an event with all of `flags`.
bool hasAll(const Events &events, const std::vector<std::string> &paths, std::uint32_t flags)
{
    // An empty list of paths holds at once, so collect would return without reading anything.
    for (const auto &path : paths) {
        if (!hasEvent(events, path, flags))
            return false;
    }
    return true;
}

// Writes a new file and checks that the stream reports it as created, under its exact path.
::testing::AssertionResult reportsNewFile(TreeEventStream &stream, const std::string &path)
{
    // The path must not exist yet: writeFile appends, and writing to an existing file gives no
    // creation event.
    writeFile(path);
    // Waiting for the creation bit alone, and checking the file bit afterwards, lets an event of
    // the wrong kind fail at once with a listing instead of using up the whole timeout.
    const Events events = collectUntil(stream, path, EventFlags::itemCreated);
    if (hasEvent(events, path, EventFlags::itemCreated | file))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " not reported:\n" << describe(events);
}

std::string describe(const Events &events)
{
    std::string text;
    for (const auto &event : events) {
        // The longest text is 0x with eight digits and the closing null, 11 characters, so 16 are
        // enough.
        char flags[16];
        std::snprintf(flags, sizeof flags, "%#x", event.flags);
        text += "  " + event.path + " " + flags + "\n";
    }
    return text;
}

// Runs in a child process: lowers the inotify watch limit inside a fresh user namespace (the
// machine's own limit stays untouched), then checks the stream against it.
int checkWatchLimit(const TempTree &tree)
{
    // The limit must be down before open() asks for watches. The numbers returned below tell the
    // parent process which step failed, and namespaceUnavailable tells it to skip the test.
    if (!test::enterOwnNamespaces(false) || !test::setInotifyWatchLimit(3))
        return test::namespaceUnavailable;
    // root, a and b fit; a/deep (and a/deep/deeper below it) do not.
    TreeEventStream stream(tree.path());
    if (!stream.open())
        return 1;
    // Going level by level spends the three watches on the root, a and b. Going depth first would
    // have spent the third on a/deep and left b out. Only the top of an unwatched branch is
    // listed, so a/deep stands for a/deep/deeper too.
    if (stream.watchCount() != 3 || stream.unwatchedFolders() != std::vector<std::string> {tree / "a/deep"})
        return 2;
    makeFolders(tree / "c"); // no watch left for it either
    Events events = collectUntil(stream, tree / "c", EventFlags::folderNotWatched);
    // The comparison is of whole vectors, so the order counts as well: c comes after a/deep, which
    // was there first.
    if (!hasEvent(events, tree / "c", EventFlags::folderNotWatched | folder)
        || stream.unwatchedFolders() != std::vector<std::string> {tree / "a/deep", tree / "c"})
        return 3;
    // The folder c never had a watch of its own; its removal is seen through the watch on the
    // root, and that event must also take it off the list.
    fs::remove(tree / "c");
    events = collectUntil(stream, tree / "c", EventFlags::itemRemoved);
    if (stream.unwatchedFolders() != std::vector<std::string> {tree / "a/deep"})
        return 4;
    // Where not even the root fits, there is nothing to watch.
    TreeEventStream other(tree / "b");
    // The first stream is still open and holds all three watches. This one has its own inotify
    // instance, so a watch on b counts anew although the first stream already watches that folder,
    // and open() gives ENOSPC.
    const auto opened = other.open();
    return !opened && opened.error() == ENOSPC ? 0 : 5;
}

bool mentions(const Events &events, const std::string &fragment);

// In a child process with a mount namespace of its own: a file system mounted over a watched
// sub-folder (and later unmounted) is watched once the stream rescans.
int checkMountsBelowTheRoot(const TempTree &tree)
{
    if (!test::enterOwnNamespaces(true))
        return test::namespaceUnavailable;
    TreeEventStream stream(tree.path());
    if (!stream.open())
        return 1;
    // An inotify watch belongs to the folder's inode, not to its path. The mount hides the watched
    // folder, so what is written at sub from here on lands in the tmpfs and reaches no watch until
    // the rescan.
    if (mount("none", (tree / "sub").c_str(), "tmpfs", 0, "size=1m") != 0)
        return test::namespaceUnavailable;
    writeFile(tree / "sub/there-before.png");
    Events events;
    stream.rescan(events);
    if (mentions(events, "there-before.png"))
        return 2; // it was there before the rescan: not a new file
    if (!reportsNewFile(stream, tree / "sub/mounted.png"))
        return 3;
    // With the mount gone, the path leads to the first folder again, and another rescan has to
    // make sure that this one is watched.
    if (umount((tree / "sub").c_str()) != 0)
        return 4;
    // Events are appended to the vector, so those of the first rescan are dropped before the next
    // one.
    events.clear();
    stream.rescan(events);
    return reportsNewFile(stream, tree / "sub/uncovered.png") ? 0 : 5;
}

bool mentions(const Events &events, const std::string &fragment)
{
    // This matches a fragment at any place in the path, so a test must pick names that occur in no
    // other path it creates.
    for (const auto &event : events) {
        if (event.path.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

TEST(TreeEventStreamFlags, MapInotifyMasks)
{
    // IN_ISDIR decides between the folder and the file bit. An overflow concerns no single item
    // and therefore gets neither. IN_IGNORED and IN_DELETE_SELF speak of the watch itself and map
    // to 0. Both halves of a rename map to the same flag, so the flags alone do not tell the old
    // name from the new one.
    const struct
    {
        std::uint32_t mask;
        std::uint32_t flags;
    } cases[] = {
        {IN_CREATE, EventFlags::itemCreated | file},
        {IN_CREATE | IN_ISDIR, EventFlags::itemCreated | folder},
        {IN_DELETE, EventFlags::itemRemoved | file},
        {IN_DELETE | IN_ISDIR, EventFlags::itemRemoved | folder},
        {IN_ATTRIB, EventFlags::itemInodeMetaMod | EventFlags::itemXattrMod | file},
        {IN_MOVED_FROM, EventFlags::itemRenamed | file},
        {IN_MOVED_TO | IN_ISDIR, EventFlags::itemRenamed | folder},
        {IN_MODIFY, EventFlags::itemModified | file},
        {IN_CLOSE_WRITE, EventFlags::itemModified | EventFlags::itemWriteClosed | file},
        {IN_Q_OVERFLOW, EventFlags::mustScanSubDirs},
        {IN_IGNORED, 0},
        {IN_DELETE_SELF, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TreeEventStream::flagsFor(c.mask), c.flags) << std::hex << "mask " << c.mask;
}

// Each change is made after open() in the root and in a nested folder; the listed events must
// come with exact paths. The stream is given the root with trailing slashes, which must not
// double any slash.
TEST(TreeEventStream, ReportsItemChangesInRootAndNestedFolders)
{
    struct Expected
    {
        std::string relative;
        std::uint32_t flags;
        // No event for the path may carry one of these bits; the default of 0 forbids nothing. A
        // new folder, for example, must not also be reported as a file.
        std::uint32_t forbidden = 0;
    };
    // The setup runs before open() and may be empty; the change runs after it. The symlink case
    // forbids the file bit, so a link must be reported as a link and not as the kind of its
    // target.
    const struct
    {
        const char *name;
        std::function<void(const std::string &)> setup;
        std::function<void(const std::string &)> change;
        std::vector<Expected> expected;
    } cases[] = {
        {"create and write", {}, [](const std::string &at) { writeFile(at + "new.png"); },
            {{"new.png", EventFlags::itemCreated | file}, {"new.png", EventFlags::itemModified | file}}},
        {"append", [](const std::string &at) { writeFile(at + "old.png"); },
            [](const std::string &at) { writeFile(at + "old.png", "more"); },
            {{"old.png", EventFlags::itemModified | file}}},
        {"rename", [](const std::string &at) { writeFile(at + "old.png"); },
            [](const std::string &at) { fs::rename(at + "old.png", at + "new.png"); },
            {{"old.png", EventFlags::itemRenamed | file}, {"new.png", EventFlags::itemRenamed | file}}},
        {"delete", [](const std::string &at) { writeFile(at + "old.png"); },
            [](const std::string &at) { fs::remove(at + "old.png"); },
            {{"old.png", EventFlags::itemRemoved | file}}},
        {"chmod", [](const std::string &at) { writeFile(at + "old.png"); },
            [](const std::string &at) { ::chmod((at + "old.png").c_str(), 0600); },
            {{"old.png", EventFlags::itemInodeMetaMod | EventFlags::itemXattrMod | file}}},
        {"mkdir", {}, [](const std::string &at) { makeFolders(at + "dir"); },
            {{"dir", EventFlags::itemCreated | folder, file}}},
        {"rmdir", [](const std::string &at) { makeFolders(at + "dir"); },
            [](const std::string &at) { fs::remove(at + "dir"); },
            {{"dir", EventFlags::itemRemoved | folder, file}}},
        {"symlink", {}, [](const std::string &at) { fs::create_symlink("/etc/hostname", at + "link.png"); },
            {{"link.png", EventFlags::itemCreated | EventFlags::itemIsSymlink, file}}},
    };
    for (const auto &c : cases) {
        // Both values leave a path that ends in one slash, so the cases can append a bare name:
        // the root itself, then a/b/ two levels down.
        for (const std::string nested : {"", "a/b/"}) {
            SCOPED_TRACE(std::string(c.name) + " in '" + nested + "'");
            TempTree tree;
            const std::string at = tree.path() + "/" + nested;
            makeFolders(at);
            if (c.setup)
                c.setup(at);
            TreeEventStream stream(tree.path() + "//");
            ASSERT_TRUE(stream.open());
            c.change(at);
            const Events events = collect(stream, [&](const Events &got) {
                for (const auto &e : c.expected) {
                    if (!hasEvent(got, at + e.relative, e.flags))
                        return false;
                }
                return true;
            });
            // The wait may have ended by timeout, so the expectations are checked one by one here
            // to name the missing item.
            for (const auto &e : c.expected) {
                EXPECT_TRUE(hasEvent(events, at + e.relative, e.flags)) << e.relative << "\n"
                                                                        << describe(events);
                for (const auto &event : events) {
                    if (event.path == at + e.relative) {
                        EXPECT_EQ(event.flags & e.forbidden, 0u) << describe(events);
                    }
                }
            }
            // Calling rfind from position 0 tests for a prefix. The prefix includes the slash, so
            // an event about the root itself would fail here too.
            for (const auto &event : events) {
                EXPECT_EQ(event.path.rfind(tree.path() + "/", 0), 0u) << event.path;
                EXPECT_EQ(event.path.find("//"), std::string::npos) << event.path;
            }
        }
    }
}

TEST(TreeEventStream, ReportsNothingFromBeforeOpen)
{
    TempTree tree;
    makeFolders(tree / "old/deeper");
    writeFile(tree / "before.png");
    writeFile(tree / "old/deeper/before.png");
    TreeEventStream stream(tree.path());
    ASSERT_TRUE(stream.open());
    // The root, old and old/deeper make three.
    EXPECT_EQ(stream.watchCount(), 3u);

    // The marker gives the stream something to report, so the check for before.png does not rest
    // on an empty result.
    writeFile(tree / "old/deeper/marker");
    const Events events = collectUntil(stream, tree / "old/deeper/marker", EventFlags::itemCreated);
    ASSERT_TRUE(hasEvent(events, tree / "old/deeper/marker", EventFlags::itemCreated)) << describe(events);
    EXPECT_FALSE(mentions(events, "before.png")) << describe(events);
}

// Files written into a folder before its watch could exist are reported by listing it.
TEST(TreeEventStream, ReportsWhatANewFolderAlreadyHolds)
{
    TempTree tree;
    TreeEventStream stream(tree.path());
    ASSERT_TRUE(stream.open());
    std::vector<std::string> files;
    // Nothing is read from the stream until all folders and files exist. At this point only the
    // root has a watch, so the kernel reports shots alone; day, late and all the files have to be
    // found by listing.
    makeFolders(tree / "shots/day/late");
    for (int i = 0; i < 20; ++i)
        files.push_back(tree / ("shots/f" + std::to_string(i) + ".png"));
    files.push_back(tree / "shots/day/late/deep.png");
    for (const auto &path : files)
        writeFile(path);

    const std::uint32_t created = EventFlags::itemCreated | file;
    const Events events = collect(stream, [&](const Events &got) { return hasAll(got, files, created); });
    EXPECT_TRUE(hasAll(events, files, created)) << describe(events);
    const std::vector<std::string> folders = {tree / "shots", tree / "shots/day", tree / "shots/day/late"};
    EXPECT_TRUE(hasAll(events, folders, EventFlags::itemCreated | folder)) << describe(events);
    // The root, shots, day and late. The file written next shows that the deepest of them has a
    // working watch and was not merely listed.
    EXPECT_EQ(stream.watchCount(), 4u);
    EXPECT_TRUE(reportsNewFile(stream, tree / "shots/day/late/after.png"));
}

TEST(TreeEventStream, WatchesATreeMovedInFromOutside)
{
    TempTree tree;
    TempTree outside;
    makeFolders(outside / "batch/sub/deeper");
    std::vector<std::string> files;
    for (const char *relative : {"batch/x.png", "batch/sub/y.png", "batch/sub/deeper/z.png"}) {
        writeFile(outside / relative);
        files.push_back(tree / relative);
    }
    TreeEventStream stream(tree.path());
    ASSERT_TRUE(stream.open());

    // Both trees lie under the same temporary directory, so this is a plain rename. The kernel
    // reports one event, for batch; what lies inside gives none. That is why batch is expected as
    // renamed, but the folders and files below it as created.
    fs::rename(outside / "batch", tree / "batch");
    const std::uint32_t created = EventFlags::itemCreated | file;
    const Events events = collect(stream, [&](const Events &got) { return hasAll(got, files, created); });
    EXPECT_TRUE(hasAll(events, files, created)) << describe(events);
    EXPECT_TRUE(hasEvent(events, tree / "batch", EventFlags::itemRenamed | folder)) << describe(events);
    EXPECT_TRUE(hasEvent(events, tree / "batch/sub/deeper", EventFlags::itemCreated | folder));
    EXPECT_EQ(stream.watchCount(), 4u);
    EXPECT_TRUE(reportsNewFile(stream, tree / "batch/sub/deeper/new.png"));
}

TEST(TreeEventStream, FolderMovedWithinTheTreeReportsItsNewPaths)
{
    TempTree tree;
    makeFolders(tree / "a/b");
    makeFolders(tree / "c");
    TreeEventStream stream(tree.path());
    ASSERT_TRUE(stream.open());

    // Watches follow the inode, so those on a and a/b stay alive through the rename. The stream
    // has to change the paths it keeps for them, for the whole branch: a/b becomes z/b.
    fs::rename(tree / "a", tree / "z");
    // Written before the rename has been read, so the event from b is already queued behind it and
    // must still come out under the new path.
    writeFile(tree / "z/b/f.png");
    Events events = collectUntil(stream, tree / "z/b/f.png", EventFlags::itemCreated);
    EXPECT_TRUE(hasEvent(events, tree / "a", EventFlags::itemRenamed | folder)) << describe(events);
    EXPECT_TRUE(hasEvent(events, tree / "z", EventFlags::itemRenamed | folder)) << describe(events);
    EXPECT_TRUE(hasEvent(events, tree / "z/b/f.png", EventFlags::itemCreated | file)) << describe(events);
    EXPECT_FALSE(mentions(events, "/a/b")) << describe(events);

    // This move goes to another parent folder, where the case above only changed a name.
    fs::rename(tree / "z/b", tree / "c/b");
    EXPECT_TRUE(reportsNewFile(stream, tree / "c/b/g.png"));
    // The root, z, c and c/b: the moves neither add a watch nor leave one behind.
    EXPECT_EQ(stream.watchCount(), 4u);
}

TEST(TreeEventStream, FoldersMovedOutOrDeletedLoseTheirWatches)
{
    TempTree tree;
    TempTree outside;
    makeFolders(tree / "leaving/inner");
    makeFolders(tree / "doomed/inner");
    TreeEventStream stream(tree.path());
    ASSERT_TRUE(stream.open());
    // The root, and two folders each in leaving and doomed.
    ASSERT_EQ(stream.watchCount(), 5u);

    // The kernel drops the watch of a deleted folder by itself, but keeps that of a moved one,
    // since the inode lives on. The stream must give up the watches on leaving and leaving/inner
    // itself.
    fs::rename(tree / "leaving", outside / "leaving");
    fs::remove_all(tree / "doomed");
    // This event can already be queued when the stream first reads of the move, so removing the
    // watch is not enough: the event must be dropped as well.
    writeFile(outside / "leaving/inner/f.png");
    writeFile(tree / "marker");
    const Events events = collectUntil(stream, tree / "marker", EventFlags::itemCreated);
    ASSERT_TRUE(hasEvent(events, tree / "marker", EventFlags::itemCreated)) << describe(events);
    EXPECT_TRUE(hasEvent(events, tree / "leaving", EventFlags::itemRenamed | folder));
    EXPECT_TRUE(hasEvent(events, tree / "doomed", EventFlags::itemRemoved | folder));
    EXPECT_FALSE(mentions(events, "f.png")) << describe(events);
    EXPECT_EQ(stream.watchCount(), 1u);
}

// Overflowing the kernel queue costs no more than a few thousand empty files at the default
// queue size. The folder created while events were being dropped must still be found, and every
// file that arrived since the queue was last read to its end is reported again - but none of
// those that were there before.
TEST(TreeEventStream, AfterAnOverflowWhatArrivedSinceTheLastEventIsReportedAgain)
{
    long queued = 0;
    if (std::ifstream limit("/proc/sys/fs/inotify/max_queued_events"); !(limit >> queued) || queued > 65536)
        GTEST_SKIP() << "inotify queue too large to overflow cheaply: " << queued;
    TempTree tree;
    makeFolders(tree / "flood");
    writeFile(tree / "flood/before.png");
    TreeEventStream stream(tree.path());
    ASSERT_TRUE(stream.open());
    // Reading this event before the pause is what lets early.png count as old when the overflow is
    // handled.
    EXPECT_TRUE(reportsNewFile(stream, tree / "flood/early.png"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // older than the margin by then
    EXPECT_TRUE(reportsNewFile(stream, tree / "flood/recent.png")); // the queue last seen empty

    // Two events per file overfill the queue, as nothing is read during the loop. With a limit of
    // 16384 this makes 8692 files and 17384 events.
    const long flood = queued / 2 + 500; // IN_CREATE and IN_CLOSE_WRITE each
    for (long i = 0; i < flood; ++i) {
        const int fd = ::open(
            (tree / ("flood/" + std::to_string(i) + ".png")).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // The queue is full by now, so no event tells of this folder; it can be found only by scanning
    // the tree after the overflow.
    makeFolders(tree / "late");
    writeFile(tree / "late/x.png");

    const Events events = collect(stream, [&](const Events &got) {
        return hasEvent(got, tree.path(), EventFlags::mustScanSubDirs)
            && hasEvent(got, tree / "late/x.png", EventFlags::itemCreated);
    });
    EXPECT_TRUE(hasEvent(events, tree.path(), EventFlags::mustScanSubDirs));
    EXPECT_TRUE(hasEvent(events, tree / "late", EventFlags::itemCreated | folder));
    EXPECT_TRUE(hasEvent(events, tree / "late/x.png", EventFlags::itemCreated | file));
    long found = 0;
    // Files from the start of the flood may come from queued events and the rest from the scan, so
    // the file bit alone is asked for.
    for (long i = 0; i < flood; ++i)
        found += hasEvent(events, tree / ("flood/" + std::to_string(i) + ".png"), file) ? 1 : 0;
    EXPECT_EQ(found, flood) << "every file of the flood is a candidate again";
    EXPECT_FALSE(mentions(events, "before.png")) << "it was there before";
    EXPECT_FALSE(mentions(events, "early.png")) << "its event was read before the overflow";
    // The root, flood and late; the scan must not count the first two twice.
    EXPECT_EQ(stream.watchCount(), 3u);
    EXPECT_TRUE(reportsNewFile(stream, tree / "late/y.png"));
}

// Without subfolders, only the root is watched: nothing below it costs a watch or is reported.
TEST(TreeEventStream, ANonRecursiveStreamWatchesTheRootAlone)
{
    TempTree tree;
    makeFolders(tree / "sub/deeper");
    TreeEventStream stream(tree.path(), false);
    ASSERT_TRUE(stream.open());
    EXPECT_EQ(stream.watchCount(), 1u);

    makeFolders(tree / "new");
    writeFile(tree / "sub/f.png");
    writeFile(tree / "new/g.png");
    EXPECT_TRUE(reportsNewFile(stream, tree / "top.png"));
    writeFile(tree / "marker");
    const Events events = collectUntil(stream, tree / "marker", EventFlags::itemCreated);
    EXPECT_FALSE(mentions(events, "f.png")) << describe(events);
    EXPECT_FALSE(mentions(events, "g.png")) << describe(events);
    // The folder new appeared directly below the root and still gets no watch.
    EXPECT_EQ(stream.watchCount(), 1u);
}

// The root folder deleted, or moved away: reported once as a changed root, and nothing of what
// happens in the moved folder afterwards is reported under the old path.
TEST(TreeEventStream, ARootThatGoesAwayIsReportedOnceAndThenSilent)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "deleted");
        TempTree tree, outside;
        const std::string root = tree / "watched";
        makeFolders(root);
        TreeEventStream stream(root);
        ASSERT_TRUE(stream.open());
        if (moved)
            fs::rename(root, outside / "watched");
        else
            fs::remove(root);
        Events events = collectUntil(stream, root, EventFlags::rootChanged);
        // The cause must come in the same event as rootChanged, together with the folder bit.
        const std::uint32_t how = moved ? EventFlags::itemRenamed : EventFlags::itemRemoved;
        EXPECT_TRUE(hasEvent(events, root, EventFlags::rootChanged | how | folder)) << describe(events);
        EXPECT_TRUE(stream.isRootLost());
        if (moved) {
            // The kernel's watch would follow the moved folder, so this write shows whether the
            // stream has let go of it.
            writeFile(outside / "watched/later.png");
            // The condition never holds, so this listens for the full 300 milliseconds. An empty
            // result also proves that the changed root is not reported a second time.
            events = collect(
                stream, [](const Events &) { return false; }, std::chrono::milliseconds(300));
            EXPECT_TRUE(events.empty()) << describe(events);
        }
    }
}

TEST(TreeEventStream, AtTheWatchLimitTheTopLevelsAreWatchedAndTheRestListed)
{
    TempTree tree;
    makeFolders(tree / "a/deep/deeper");
    makeFolders(tree / "b");
    // The child process keeps the lowered limit to itself. A failed expectation inside it would
    // not reach this process, so the check returns a number, which is explained below.
    const int status = test::exitStatusOf([&] { return checkWatchLimit(tree); });
    if (status == test::namespaceUnavailable)
        GTEST_SKIP() << "no user namespace to lower the watch limit in";
    EXPECT_EQ(status, 0) << "1: open failed, 2: not the top levels watched, 3: the new folder "
                            "not reported unwatched, 4: still listed once gone, 5: a root "
                            "beyond the limit opened";
}

TEST(TreeEventStream, AfterAMountChangeARescanWatchesWhatIsMountedBelowTheRoot)
{
    TempTree tree;
    makeFolders(tree / "sub");
    // The mount is made in the child's own mount namespace, so nothing stays mounted for this
    // process even when a step fails in between.
    const int status = test::exitStatusOf([&] { return checkMountsBelowTheRoot(tree); });
    if (status == test::namespaceUnavailable)
        GTEST_SKIP() << "no user and mount namespace to mount in";
    EXPECT_EQ(status, 0) << "1: open failed, 2: what was there before reported, 3: the mounted "
                            "folder not watched, 4: unmount failed, 5: the uncovered folder "
                            "not watched";
}

TEST(TreeEventStream, OpenFailsWhenTheTreeCannotBeWatched)
{
    TempTree tree;
    writeFile(tree / "plain");
    for (const auto &[root, error] :
        {std::pair {tree / "missing", ENOENT}, std::pair {tree / "plain", ENOTDIR}}) {
        TreeEventStream stream(root);
        const auto opened = stream.open();
        ASSERT_FALSE(opened) << root;
        EXPECT_EQ(opened.error(), error) << root;
        EXPECT_FALSE(stream.isOpen());
    }

    // No descriptor left for the inotify instance.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup gives the lowest free number, and the limit is one above the highest number allowed. If
    // 0 to 4 are open, dup gives 5, and a limit of 5 leaves no number for a new descriptor.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = saved;
    // Only the soft limit is lowered, so the process may raise it again without privileges.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    TreeEventStream stream(tree.path());
    const auto opened = stream.open();
    // The limit is restored before the assertions, because a failing ASSERT leaves the test at
    // once and would carry the tight limit into the tests that follow.
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), EMFILE);
}
