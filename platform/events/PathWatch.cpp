/*
 * Resolves a path one component at a time and keeps an inotify watch on each folder passed, with
 * the names in it that the resolution looked up. Reading drains the queue and compares every event
 * with those names; a match, a lost watch or an overflow means the resolution may be out of date.
 * The watches are then dropped and the path is resolved afresh, so the table describes the latest
 * resolution. Opening must come first, since reading does nothing without a descriptor.
 */
#include "platform/events/PathWatch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::events {

namespace {

constexpr std::uint32_t entryMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
    | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// Links followed, as a path's resolution follows them: more than this is a loop.
constexpr int maxLinks = 40;

// Empty parts are skipped, so "/a//b/" gives {"a", "b"} and "/" gives nothing.
std::vector<std::string> componentsOf(const std::string &path)
{
    std::vector<std::string> components;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            components.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return components;
}

std::string childOf(const std::string &folder, const std::string &name)
{
    std::string child = folder;
    if (child.empty() || child.back() != '/')
        child += '/';
    child += name;
    return child;
}

// Cutting the text is enough because links in `folder` are already resolved. "/a/b" gives "/a";
// "/a" and "/" both give "/".
std::string parentOf(const std::string &folder)
{
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

} // namespace

PathWatch::PathWatch(std::string path)
    : m_path(std::move(path))
{ }

PathWatch::~PathWatch()
{
    close();
}

std::expected<void, int> PathWatch::open()
{
    if (m_fd >= 0)
        return {};
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return std::unexpected(errno);
    m_buffer.resize(16 * 1024);
    watchAlongPath();
    return {};
}

void PathWatch::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_names.clear();
    m_buffer = {};
}

// Resolves the path component by component, as realpath() would, watching each folder reached
// for the name that leads on.
void PathWatch::watchAlongPath()
{
    // Removing a watch queues an IN_IGNORED for it. Its number is no longer in m_names when that
    // is read, so it does not count as another change.
    for (const auto &[wd, names] : m_names)
        inotify_rm_watch(m_fd, wd);
    m_names.clear();

    std::vector<std::string> pending = componentsOf(m_path);
    std::reverse(pending.begin(), pending.end()); // the next component last
    std::string folder = "/";
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".")
            continue;
        if (name == "..") {
            folder = parentOf(folder);
            continue;
        }
        // Watched before the lstat below, so a name that changes in between still leaves an event.
        // One folder can be passed twice and gets the same wd: with "l" linking to "b", "/a/l"
        // records both "l" and "b" for "/a".
        const int wd = inotify_add_watch(m_fd, folder.c_str(), entryMask);
        if (wd >= 0)
            m_names[wd].insert(name);
        const std::string next = childOf(folder, name);
        struct stat status;
        if (::lstat(next.c_str(), &status) != 0)
            return; // the path breaks off here: the name's arrival is what is waited for
        if (S_ISLNK(status.st_mode)) {
            if (++links > maxLinks)
                return;
            char target[PATH_MAX];
            const ssize_t length = ::readlink(next.c_str(), target, sizeof target - 1);
            if (length <= 0)
                return;
            // readlink() writes no terminator, so the length bounds the string; it is above 0
            // here, which front() below relies on.
            const std::string linked(target, static_cast<std::size_t>(length));
            std::vector<std::string> components = componentsOf(linked);
            // Pushed in reverse to keep the next component last: target "x/y" with "c" pending
            // gives c, y, x. A relative target goes on from the link's own folder.
            for (auto it = components.rbegin(); it != components.rend(); ++it)
                pending.push_back(*it);
            if (linked.front() == '/')
                folder.assign(1, '/'); // the root (assign, not "/": GCC 12 warns falsely)
            continue;
        }
        if (!S_ISDIR(status.st_mode))
            return;
        folder = next;
    }
}

bool PathWatch::read()
{
    if (m_fd < 0)
        return false;
    bool changed = false;
    for (;;) {
        const ssize_t length = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(m_buffer.data() + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Lost events could have concerned any name, so this counts as a change.
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
                continue;
            }
            const auto watched = m_names.find(event->wd);
            if (watched == m_names.end())
                continue; // a watch given up before
            const bool aboutItself = event->len == 0 || event->name[0] == '\0';
            if (aboutItself) {
                // The folder itself moved, went, or its file system was unmounted.
                changed =
                    changed || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED));
                continue;
            }
            changed = changed || watched->second.contains(event->name);
        }
    }
    // Done once, after the queue is drained, so the events above are matched against the watches
    // they came from.
    if (changed)
        watchAlongPath();
    return changed;
}

} // namespace velmora::events
