#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <unordered_map>
#include <vector>

struct inotify_event;

namespace velmora::events {

// Per-file change events for a whole folder tree, over inotify.
//
// open() puts a watch on every folder of the tree (symbolic links are not followed below the
// root). Folders that appear later, created or moved in, are watched as soon as their event is
// read and then listed at once: what already sits inside them is reported as created, so files
// written into a brand-new folder before its watch existed are not lost. Folders moved within the
// tree keep their watches and report under their new path; folders moved out or deleted lose
// theirs. When the kernel queue overflows, the stream reports mustScanSubDirs on the root and
// walks the tree again to pick up folders it missed.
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

    explicit TreeEventStream(std::string root);
    ~TreeEventStream();
    TreeEventStream(const TreeEventStream &) = delete;
    TreeEventStream &operator=(const TreeEventStream &) = delete;

    // Starts watching. Fails with the errno of the first call that made the tree impossible to
    // watch: the root missing or not a folder, too many inotify instances (EMFILE), the watch
    // limit (ENOSPC) or memory. Sub-folders that vanish or cannot be read meanwhile are skipped.
    // Opening an open stream does nothing.
    std::expected<void, int> open();
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Non-blocking descriptor that becomes readable when events are waiting; -1 while closed.
    int fd() const { return m_fd; }
    const std::string &root() const { return m_root; }
    // Folders watched right now.
    std::size_t watchCount() const { return m_folders.size(); }

    // Appends the events the kernel has queued, in their order, without blocking. Reads a bounded
    // amount per call; the descriptor stays readable while more is waiting.
    void read(std::vector<Event> &out);

    // The EventFlags for one inotify mask: created (IN_CREATE), removed (IN_DELETE), inode-meta
    // and xattr (IN_ATTRIB), renamed (IN_MOVED_FROM, IN_MOVED_TO), modified (IN_MODIFY,
    // IN_CLOSE_WRITE), must-scan (IN_Q_OVERFLOW), and is-dir (IN_ISDIR) or else is-file for item
    // events.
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
    enum class Walk { initial, created, resync };
    struct Added
    {
        int wd;
        bool isNew;
    };

    void handle(const inotify_event &event, std::vector<Event> &out);
    void addFolder(int parent, const std::string &name, const std::string &path, std::vector<Event> &out);
    int walk(int wd, const std::string &path, Walk mode, std::vector<Event> *out);
    std::expected<Added, int> addWatch(int parent, const std::string &name, const std::string &path);
    void attach(int wd, int parent, const std::string &name);
    void unlink(int wd);
    void forget(int wd);
    void dropSubtree(int wd);
    void resync(std::vector<Event> &out);
    bool pathOf(int wd, std::string &path);

    std::string m_root;
    int m_fd = -1;
    int m_rootWd = -1;
    unsigned m_generation = 0;
    bool m_needsResync = false;
    std::unordered_map<int, Folder> m_folders;
    std::unordered_map<std::uint32_t, int> m_movedAway; // move cookie -> detached folder
    std::vector<char> m_buffer;
    std::vector<const std::string *> m_pathParts;
};

} // namespace velmora::events
