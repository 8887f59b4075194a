#pragma once

#include <expected>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::events {

// Tells when the folder a path names may have changed: the path's folders renamed, deleted or
// created, a symbolic link along it pointed elsewhere, a file system unmounted under it. It
// watches, over inotify and without recursion, every folder along the path as it resolves now
// (links followed), for the one name in each that leads on - or, where the path breaks off, the
// last folder that exists, for the name that is missing. The folder the path ends in is not
// watched itself: that is the tree's business.
//
// Not thread-safe: one thread opens, reads and closes it.
class PathWatch
{
public:
    // `path`: absolute, "~" expanded; links in it are followed.
    explicit PathWatch(std::string path);
    ~PathWatch();
    PathWatch(const PathWatch &) = delete;
    PathWatch &operator=(const PathWatch &) = delete;

    // Fails only when there is no inotify instance to be had (EMFILE, ENOMEM); folders along the
    // path that cannot be watched are left out.
    std::expected<void, int> open();
    void close();
    // Non-blocking descriptor that becomes readable when events are waiting; -1 while closed.
    int fd() const { return m_fd; }
    const std::string &path() const { return m_path; }

    // Reads what the kernel has queued; true when something along the path changed. The
    // folders watched then follow the path as it resolves now.
    bool read();

private:
    void watchAlongPath();

    const std::string m_path;
    int m_fd = -1;
    std::unordered_map<int, std::set<std::string>> m_names; // watch -> the names that lead on
    std::vector<char> m_buffer;
};

} // namespace velmora::events
