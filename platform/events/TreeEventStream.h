#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct inotify_event;

namespace velmora::events {

// Per-file change events for a whole folder tree, over inotify.
//
// open() puts a watch on every folder of the tree (symbolic links are not followed below the
// root), breadth first: when the user's watch limit is reached, the top levels are watched and
// the folders that did not fit are listed by unwatchedFolders(). Folders that appear later,
// created or moved in, are watched as soon as their event is read and then listed at once: what
// already sits inside them is reported as created, so files written into a brand-new folder
// before its watch existed are not lost. Folders moved within the tree keep their watches and
// report under their new path; folders moved out or deleted lose theirs. A stream that is not
// recursive watches the root folder alone.
//
// When the kernel queue overflows, the stream reports mustScanSubDirs on the root and walks the
// tree again: it watches folders it missed, reports what they hold, and reports as created the
// files of the folders it knew whose status changed since the queue was last seen empty (with a
// second to spare) - the files that may have arrived while events were lost, and not those that
// were there before.
//
// When the root folder itself goes away - deleted, moved, its file system unmounted - the stream
// reports rootChanged on it once and nothing more: isRootLost() tells, and the owner closes it
// and opens it anew wherever the folder is now.
//
// Nothing is reported about the time before open(). Paths are the root followed by the relative
// path, never with a doubled slash. The stream is not thread-safe: one thread opens, reads and
// closes it.
class TreeEventStream
{
public:
    struct Event
    {
        std::string path;
        std::uint32_t flags = 0; // EventFlags bits
    };
    // Which folder: its file system's device and its inode there.
    struct Identity
    {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const Identity &, const Identity &) = default;
    };

    explicit TreeEventStream(std::string root, bool recursive = true);
    ~TreeEventStream();
    TreeEventStream(const TreeEventStream &) = delete;
    TreeEventStream &operator=(const TreeEventStream &) = delete;

    // Starts watching. Fails with the errno of the call that made the root impossible to watch:
    // the root missing or not a folder, too many inotify instances (EMFILE), the watch limit
    // (ENOSPC) or memory. Sub-folders that vanish or cannot be read meanwhile are skipped, those
    // beyond the watch limit left unwatched. Opening an open stream does nothing.
    std::expected<void, int> open();
    // The same for a folder that has just taken the root's place: every file in the tree whose
    // status changed at or after `changedSince` (nanoseconds of CLOCK_REALTIME_COARSE, the clock
    // of file times) is reported in `recent` as created - what arrived while nothing watched.
    std::expected<void, int> open(std::vector<Event> &recent, std::int64_t changedSince);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Non-blocking descriptor that becomes readable when events are waiting; -1 while closed.
    int fd() const { return m_fd; }
    const std::string &root() const { return m_root; }
    bool isRecursive() const { return m_recursive; }
    // Folders watched right now.
    std::size_t watchCount() const { return m_folders.size(); }
    // The root folder as it was opened.
    Identity rootIdentity() const { return m_rootIdentity; }
    // The root folder went away since open(); nothing is reported any more.
    bool isRootLost() const { return m_isRootLost; }
    // The top-most folders left unwatched because the watch limit was reached (nothing below
    // them is watched either), sorted. A folder leaves the list when it goes away or a later
    // walk watches it.
    std::vector<std::string> unwatchedFolders() const { return {m_unwatched.begin(), m_unwatched.end()}; }

    // Appends the events the kernel has queued, in their order, without blocking. Reads a bounded
    // amount per call; the descriptor stays readable while more is waiting.
    void read(std::vector<Event> &out);
    // After a change of the mount table: walks the tree again, so that a folder a file system was
    // mounted over (or unmounted from) is watched as it is now - without reporting what it holds,
    // which was there before - and watches of folders out of reach go.
    void rescan(std::vector<Event> &out);

    // The EventFlags for one inotify mask: created (IN_CREATE), removed (IN_DELETE), inode-meta
    // and xattr (IN_ATTRIB), renamed (IN_MOVED_FROM, IN_MOVED_TO), modified (IN_MODIFY,
    // IN_CLOSE_WRITE, which also gives itemWriteClosed), must-scan (IN_Q_OVERFLOW), and is-dir
    // (IN_ISDIR) or else is-file for item events.
    static std::uint32_t flagsFor(std::uint32_t mask);

private:
    struct Folder
    {
        int parent = -1; // watch descriptor of the containing folder; -1 for the root
        bool detached = false; // moved away, waiting for its new place
        unsigned generation = 0;
        std::string name;
        std::unordered_map<std::string, int> children; // sub-folder name -> watch descriptor
    };
    // initial: nothing reported; recent: files changed since m_candidatesSince; created:
    // everything reported; resync: what lies in folders not watched before, and files changed
    // since m_candidatesSince in those it knew; remount: nothing reported, watches moved to where
    // the folders are now.
    enum class Walk { initial, recent, created, resync, remount };
    std::expected<void, int> open(Walk mode, std::vector<Event> *out);
    struct Added
    {
        int wd;
        bool isNew;
    };

    void handle(const inotify_event &event, std::vector<Event> &out);
    void addFolder(int parent, const std::string &name, const std::string &path, std::vector<Event> &out);
    void walk(int wd, const std::string &path, Walk mode, std::vector<Event> *out);
    std::expected<Added, int> addWatch(int parent, const std::string &name, const std::string &path);
    void notWatched(const std::string &path, std::vector<Event> *out);
    void gone(const std::string &path);
    void attach(int wd, int parent, const std::string &name);
    void unlink(int wd);
    void forget(int wd);
    void dropSubtree(int wd);
    void rewalk(Walk mode, std::vector<Event> &out);
    bool pathOf(int wd, std::string &path);

    std::string m_root;
    bool m_recursive;
    int m_fd = -1;
    int m_rootWd = -1;
    Identity m_rootIdentity;
    bool m_isRootLost = false;
    unsigned m_generation = 0;
    bool m_needsResync = false;
    // When the queue was last read to its end (CLOCK_REALTIME_COARSE, the clock of file times),
    // in nanoseconds; and the change time from which files are candidates (after an overflow, or
    // in a folder that has just taken the root's place).
    std::int64_t m_drainedAt = 0;
    std::int64_t m_candidatesSince = 0;
    std::unordered_map<int, Folder> m_folders;
    std::unordered_map<std::uint32_t, int> m_movedAway; // move cookie -> detached folder
    std::set<std::string> m_unwatched;
    std::vector<char> m_buffer;
    std::vector<const std::string *> m_pathParts;
};

} // namespace velmora::events
