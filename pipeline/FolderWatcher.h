#pragma once

#include "platform/events/EventFlags.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

// Watches the folder a path names, and the tree below it, and hands its file events, in batches,
// to a callback.
//
// The path is followed, not just the folder it named at the start: when that folder is deleted,
// moved away or unmounted, or a link along the path is pointed elsewhere, or a file system is
// mounted over it, the watcher reports rootChanged at once and watches whatever folder the path
// names now - or waits until it names one again. Of what that folder holds, the files that
// changed since the path last named the folder watched (with a second to spare) are reported as
// created: what arrived meanwhile, not what the folder held before it came (moved back, mounted
// again). Without subfolders, only the folder itself is watched.
//
// Each running watcher owns one thread (its serial queue, named "app.velmora.watcher", at low
// priority) that sleeps in poll() until the kernel has events or stop() wakes it; nothing runs
// while nothing happens. The first event after a quiet spell is delivered at once; events that
// follow within `latency` of a delivery are gathered and delivered together when that window
// ends. Batches are delivered in order on the watcher's thread and never overlap. The watcher
// does no filtering and reports nothing that happened before start().
//
// start() and stop() may be called from any thread, including from inside the handler.
class FolderWatcher
{
public:
    struct Event
    {
        std::string path; // absolute
        std::uint32_t flags = 0; // events::EventFlags bits

        bool has(std::uint32_t flag) const { return (flags & flag) != 0; }
        bool isFile() const { return has(events::EventFlags::itemIsFile); }
        // Created, renamed or modified; removal and metadata changes alone do not count.
        bool isContentChange() const { return has(events::EventFlags::contentChange); }
        // What is watched has changed: the watcher's state() tells what it is now.
        bool isWatchChange() const
        {
            return has(events::EventFlags::rootChanged | events::EventFlags::folderNotWatched);
        }
    };
    using Handler = std::function<void(std::vector<Event>)>;

    // What is being watched right now.
    struct State
    {
        // The folder watched (the path with its links resolved); empty while there is none.
        std::string root;
        bool isWatching = false;
        // Why not, when not: ENOENT or ENOTDIR (no folder at the path), ENOSPC (the user's inotify
        // watch limit left no room for it), EMFILE (no inotify instance left), ...
        int error = 0;
        // Folders below the root left unwatched because the watch limit was reached (what lies
        // below them neither), top-most first; the root itself when it did not fit.
        std::vector<std::string> unwatchedFolders;

        friend bool operator==(const State &, const State &) = default;
    };

    // The label of every watcher's thread. The kernel keeps only its first 15 characters as the
    // thread's name.
    static constexpr const char *queueLabel = "app.velmora.watcher";

    // Stores the values; watching begins with start(). `path` is absolute with "~" expanded; it
    // may go through links.
    FolderWatcher(std::string path, std::chrono::duration<double> latency, Handler handler,
        bool watchesSubfolders = true);
    // Stops first.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;

    // True when the folder is watched now, also when the watcher was running already. False when
    // it cannot be: the watcher then waits for a folder at the path (isRunning() is true) - unless
    // not even that is possible (no inotify instance left), when it does not run at all.
    bool start();
    // Ends watching; once it returns no further batch is delivered. Harmless when not running.
    // Called from inside the handler, it returns at once and the current batch is the last.
    void stop();
    // Watching, or waiting for a folder at the path.
    bool isRunning() const;
    State state() const;

    const std::string &path() const { return m_path; }
    std::chrono::duration<double> latency() const { return m_latency; }
    bool watchesSubfolders() const { return m_watchesSubfolders; }

private:
    struct Session;
    static void run(std::shared_ptr<Session> session);

    const std::string m_path;
    const std::chrono::duration<double> m_latency;
    const Handler m_handler;
    const bool m_watchesSubfolders;
    mutable std::mutex m_mutex;
    std::shared_ptr<Session> m_session;
    std::thread m_thread;
};

} // namespace velmora
