#include "platform/events/TreeEventStream.h"

#include "platform/events/EventFlags.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::events {

namespace {

constexpr std::uint32_t itemEvents =
    IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_ATTRIB;
constexpr std::uint32_t rootMask = itemEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// Below the root a symbolic link is an item of its own, never a way into another tree.
constexpr std::uint32_t folderMask = rootMask | IN_DONT_FOLLOW;

constexpr std::size_t bufferSize = 64 * 1024;
constexpr int readsPerCall = 8;
// File times come from a coarse clock; a file changed just as the queue was seen empty may carry
// a time a little earlier. A second covers that with room to spare.
constexpr std::int64_t candidateMargin = 1'000'000'000;

// Errors that leave part of the tree unwatchable, as opposed to one folder going missing.
bool isLimit(int error)
{
    return error == ENOSPC || error == ENOMEM || error == EMFILE || error == ENFILE;
}

std::int64_t nanoseconds(const timespec &time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The clock the kernel stamps file times with.
std::int64_t fileClockNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now);
}

void appendComponent(std::string &path, std::string_view name)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
}

std::string joined(const std::string &folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    appendComponent(path, name);
    return path;
}

bool isAtOrBelow(const std::string &path, const std::string &folder)
{
    return path == folder
        || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// "/a//b/" -> "/a/b", so that every reported path is the root plus single-slash components.
std::string normalisedRoot(const std::string &root)
{
    std::string out;
    out.reserve(root.size());
    for (const char c : root) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

} // namespace

TreeEventStream::TreeEventStream(std::string root, bool recursive)
    : m_root(normalisedRoot(root))
    , m_recursive(recursive)
{ }

TreeEventStream::~TreeEventStream()
{
    close();
}

std::expected<void, int> TreeEventStream::open()
{
    return open(Walk::initial, nullptr);
}

std::expected<void, int> TreeEventStream::open(std::vector<Event> &recent, std::int64_t changedSince)
{
    m_candidatesSince = changedSince;
    return open(Walk::recent, &recent);
}

std::expected<void, int> TreeEventStream::open(Walk mode, std::vector<Event> *out)
{
    if (m_fd >= 0)
        return {};
    m_drainedAt = fileClockNow();
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return std::unexpected(errno);
    const int wd = inotify_add_watch(m_fd, m_root.c_str(), rootMask);
    struct stat status;
    if (wd < 0 || ::stat(m_root.c_str(), &status) != 0) {
        const int error = errno;
        close();
        return std::unexpected(error);
    }
    m_rootWd = wd;
    m_rootIdentity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    m_folders[wd] = Folder {};
    walk(wd, m_root, mode, out);
    m_buffer.resize(bufferSize);
    return {};
}

void TreeEventStream::close()
{
    if (m_fd >= 0)
        ::close(m_fd); // the kernel drops every watch with the descriptor
    m_fd = -1;
    m_rootWd = -1;
    m_rootIdentity = {};
    m_isRootLost = false;
    m_needsResync = false;
    m_folders.clear();
    m_movedAway.clear();
    m_unwatched.clear();
    m_buffer = {};
}

void TreeEventStream::read(std::vector<Event> &out)
{
    if (m_fd < 0)
        return;
    bool drained = false;
    for (int round = 0; round < readsPerCall; ++round) {
        const std::int64_t before = fileClockNow();
        const ssize_t length = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0) {
            drained = length < 0 && errno == EAGAIN;
            if (drained)
                m_drainedAt = before; // every later change is read, or lost in an overflow
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(m_buffer.data() + offset);
            handle(*event, out);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (drained) {
        // The kernel queues both halves of a move within the tree together, so a folder whose
        // second half is not in the queue by now has left the tree. (Should the second half
        // still come, the folder is taken as moved in from outside and listed afresh.)
        for (const auto &[cookie, wd] : m_movedAway)
            dropSubtree(wd);
        m_movedAway.clear();
    }
    if (m_needsResync && !m_isRootLost) {
        m_needsResync = false;
        rewalk(Walk::resync, out);
    }
}

void TreeEventStream::rescan(std::vector<Event> &out)
{
    if (m_fd >= 0 && !m_isRootLost)
        rewalk(Walk::remount, out);
}

std::uint32_t TreeEventStream::flagsFor(std::uint32_t mask)
{
    std::uint32_t flags = 0;
    if (mask & IN_Q_OVERFLOW)
        flags |= EventFlags::mustScanSubDirs;
    if (mask & IN_CREATE)
        flags |= EventFlags::itemCreated;
    if (mask & IN_DELETE)
        flags |= EventFlags::itemRemoved;
    if (mask & IN_ATTRIB)
        flags |= EventFlags::itemInodeMetaMod | EventFlags::itemXattrMod;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
        flags |= EventFlags::itemRenamed;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        flags |= EventFlags::itemModified;
    if (mask & IN_CLOSE_WRITE)
        flags |= EventFlags::itemWriteClosed;
    if (mask & itemEvents)
        flags |= (mask & IN_ISDIR) ? EventFlags::itemIsDir : EventFlags::itemIsFile;
    return flags;
}

void TreeEventStream::handle(const inotify_event &event, std::vector<Event> &out)
{
    if (m_isRootLost)
        return; // whatever the old root still reports is about a folder elsewhere now
    if (event.mask & IN_Q_OVERFLOW) {
        out.push_back({m_root, EventFlags::mustScanSubDirs});
        if (!m_needsResync)
            m_candidatesSince = m_drainedAt - candidateMargin;
        m_needsResync = true;
        return;
    }
    const auto folder = m_folders.find(event.wd);
    if (folder == m_folders.end())
        return; // a watch already given up
    const bool isAboutRoot = event.wd == m_rootWd && (event.len == 0 || event.name[0] == '\0');
    if (isAboutRoot && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
        const std::uint32_t what =
            (event.mask & IN_MOVE_SELF) ? EventFlags::itemRenamed : EventFlags::itemRemoved;
        out.push_back({m_root, EventFlags::rootChanged | what | EventFlags::itemIsDir});
        m_isRootLost = true;
        return;
    }
    if (event.mask & IN_IGNORED) {
        forget(event.wd);
        return;
    }
    if (event.len == 0 || event.name[0] == '\0')
        return; // about a watched folder itself: its parent reports the same change by name

    std::string path;
    if (!pathOf(event.wd, path))
        return; // inside a folder that has just moved away
    const std::string name(event.name);
    appendComponent(path, name);
    std::uint32_t flags = flagsFor(event.mask);
    const bool isDir = event.mask & IN_ISDIR;
    if (!isDir && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
        struct stat status;
        if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            flags = (flags & ~EventFlags::itemIsFile) | EventFlags::itemIsSymlink;
    }
    out.push_back({path, flags});
    if (!isDir)
        return;
    if (event.mask & (IN_DELETE | IN_MOVED_FROM))
        gone(path);
    if (!m_recursive)
        return;

    if (event.mask & IN_CREATE) {
        addFolder(event.wd, name, path, out);
    } else if (event.mask & IN_MOVED_FROM) {
        auto &children = folder->second.children;
        const auto child = children.find(name);
        if (child == children.end())
            return;
        const int wd = child->second;
        children.erase(child);
        if (const auto moved = m_folders.find(wd); moved != m_folders.end()) {
            moved->second.detached = true;
            m_movedAway[event.cookie] = wd;
        }
    } else if (event.mask & IN_MOVED_TO) {
        if (const auto moved = m_movedAway.find(event.cookie); moved != m_movedAway.end()) {
            const int wd = moved->second;
            m_movedAway.erase(moved);
            attach(wd, event.wd, name);
        } else {
            addFolder(event.wd, name, path, out);
        }
    } else if (event.mask & IN_DELETE) {
        folder->second.children.erase(name); // the folder's own watch ends with IN_IGNORED
    }
}

void TreeEventStream::addFolder(
    int parent, const std::string &name, const std::string &path, std::vector<Event> &out)
{
    const auto added = addWatch(parent, name, path);
    if (!added) {
        if (isLimit(added.error()))
            notWatched(path, &out); // changes below it will be missed
        return;
    }
    if (!added->isNew) {
        attach(added->wd, parent, name); // already watched under another name: it moved here
        return;
    }
    walk(added->wd, path, Walk::created, &out);
}

// A folder whose watch did not fit: listed, and reported when the stream reports.
void TreeEventStream::notWatched(const std::string &path, std::vector<Event> *out)
{
    if (m_unwatched.insert(path).second && out)
        out->push_back({path, EventFlags::folderNotWatched | EventFlags::itemIsDir});
}

// A folder that went away takes its place in the list of unwatched folders with it.
void TreeEventStream::gone(const std::string &path)
{
    std::erase_if(m_unwatched, [&](const std::string &folder) { return isAtOrBelow(folder, path); });
}

// Lists a freshly watched folder and everything below it, breadth first, watching each
// sub-folder before listing it (in `remount` and `resync` a known folder is re-attached where it
// is found now). A sub-folder whose watch does not fit is left unwatched; the folders nearer the
// top have taken the watches there were.
void TreeEventStream::walk(int wd, const std::string &path, Walk mode, std::vector<Event> *out)
{
    struct Pending
    {
        int wd;
        std::string path;
        bool report; // everything in it is new
        bool known; // watched before this walk (resync: its recently changed files are reported)
    };
    const bool reportsNew = mode == Walk::created || mode == Walk::resync;

    std::deque<Pending> queue;
    queue.push_back({wd, path, mode == Walk::created, mode == Walk::resync || mode == Walk::recent});
    while (!queue.empty()) {
        const Pending current = std::move(queue.front());
        queue.pop_front();
        DIR *dir = opendir(current.path.c_str());
        if (!dir) {
            if (isLimit(errno))
                notWatched(current.path, out); // watched, but what lies inside is unknown
            continue; // vanished or unreadable: nothing to list
        }
        while (const dirent *entry = readdir(dir)) {
            const char *entryName = entry->d_name;
            if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0)
                continue;
            unsigned char type = entry->d_type;
            const bool needsStatus = current.known && type != DT_DIR;
            struct stat status
            {
            };
            bool hasStatus = false;
            if (type == DT_UNKNOWN || needsStatus) {
                if (fstatat(dirfd(dir), entryName, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                hasStatus = true;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
            }
            std::string childPath = joined(current.path, entryName);
            if (type != DT_DIR) {
                const bool isCandidate =
                    current.known && hasStatus && nanoseconds(status.st_ctim) >= m_candidatesSince;
                if (current.report || isCandidate) {
                    const std::uint32_t kind =
                        type == DT_LNK ? EventFlags::itemIsSymlink : EventFlags::itemIsFile;
                    out->push_back({std::move(childPath), EventFlags::itemCreated | kind});
                }
                continue;
            }
            if (!m_recursive) {
                if (current.report)
                    out->push_back({childPath, EventFlags::itemCreated | EventFlags::itemIsDir});
                continue;
            }
            const std::string childName(entryName);
            const auto added = addWatch(current.wd, childName, childPath);
            if (!added) {
                if (isLimit(added.error()))
                    notWatched(childPath, mode == Walk::initial || mode == Walk::recent ? nullptr : out);
                continue;
            }
            bool descend = added->isNew;
            bool known = mode == Walk::recent;
            if (!added->isNew && (mode == Walk::resync || mode == Walk::remount)) {
                // Known, but its move may have been among the lost events. A folder seen twice
                // in one walk is reached by a second path (a bind mount) and is left where it is.
                Folder &folder = m_folders[added->wd];
                if (folder.generation != m_generation) {
                    folder.generation = m_generation;
                    attach(added->wd, current.wd, childName);
                    descend = true;
                    known = mode == Walk::resync;
                }
            }
            const bool report = reportsNew && added->isNew;
            if (report)
                out->push_back({childPath, EventFlags::itemCreated | EventFlags::itemIsDir});
            if (descend)
                queue.push_back({added->wd, std::move(childPath), report, known});
        }
        closedir(dir);
    }
}

std::expected<TreeEventStream::Added, int> TreeEventStream::addWatch(
    int parent, const std::string &name, const std::string &path)
{
    const int wd = inotify_add_watch(m_fd, path.c_str(), folderMask);
    if (wd < 0)
        return std::unexpected(errno);
    m_unwatched.erase(path);
    const auto [folder, isNew] = m_folders.try_emplace(wd);
    if (isNew) {
        folder->second.parent = parent;
        folder->second.name = name;
        folder->second.generation = m_generation;
        if (const auto container = m_folders.find(parent); container != m_folders.end())
            container->second.children[name] = wd;
    }
    return Added {wd, isNew};
}

void TreeEventStream::attach(int wd, int parent, const std::string &name)
{
    const auto folder = m_folders.find(wd);
    if (folder == m_folders.end())
        return;
    Folder &f = folder->second;
    if (!f.detached && f.parent == parent && f.name == name)
        return;
    unlink(wd);
    f.parent = parent;
    f.name = name;
    f.detached = false;
    if (const auto container = m_folders.find(parent); container != m_folders.end())
        container->second.children[name] = wd;
}

// Takes the folder out of its parent's list of sub-folders.
void TreeEventStream::unlink(int wd)
{
    const auto folder = m_folders.find(wd);
    if (folder == m_folders.end())
        return;
    const auto container = m_folders.find(folder->second.parent);
    if (container == m_folders.end())
        return;
    auto &children = container->second.children;
    if (const auto child = children.find(folder->second.name); child != children.end() && child->second == wd)
        children.erase(child);
}

// The kernel has ended the watch (the folder is gone or its file system unmounted).
void TreeEventStream::forget(int wd)
{
    unlink(wd);
    m_folders.erase(wd);
}

// Stops watching a folder and everything below it.
void TreeEventStream::dropSubtree(int wd)
{
    unlink(wd);
    std::vector<std::pair<int, int>> pending {{wd, 0}}; // (folder, the parent that listed it)
    while (!pending.empty()) {
        const auto [current, listedBy] = pending.back();
        pending.pop_back();
        const auto folder = m_folders.find(current);
        if (folder == m_folders.end() || (current != wd && folder->second.parent != listedBy))
            continue;
        for (const auto &[name, child] : folder->second.children)
            pending.emplace_back(child, current);
        inotify_rm_watch(m_fd, current);
        m_folders.erase(folder);
    }
}

// Walks the whole tree again: watch what appeared unseen, move what moved unseen, drop what went.
void TreeEventStream::rewalk(Walk mode, std::vector<Event> &out)
{
    const auto root = m_folders.find(m_rootWd);
    if (root == m_folders.end())
        return; // the root itself is gone
    ++m_generation;
    root->second.generation = m_generation;
    m_movedAway.clear(); // the walk finds them again, or they are dropped below
    walk(m_rootWd, m_root, mode, &out);

    std::vector<int> stale;
    for (const auto &[wd, folder] : m_folders) {
        if (folder.generation != m_generation)
            stale.push_back(wd);
    }
    for (const int wd : stale) {
        unlink(wd);
        inotify_rm_watch(m_fd, wd);
        m_folders.erase(wd);
    }
}

bool TreeEventStream::pathOf(int wd, std::string &path)
{
    m_pathParts.clear();
    for (int current = wd; current != m_rootWd;) {
        const auto folder = m_folders.find(current);
        if (folder == m_folders.end() || folder->second.detached || m_pathParts.size() > m_folders.size())
            return false;
        m_pathParts.push_back(&folder->second.name);
        current = folder->second.parent;
    }
    path = m_root;
    for (auto part = m_pathParts.rbegin(); part != m_pathParts.rend(); ++part)
        appendComponent(path, **part);
    return true;
}

} // namespace velmora::events
