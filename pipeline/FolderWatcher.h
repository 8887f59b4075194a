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

// Watches one folder tree and hands its file events, in batches, to a callback.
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
    };
    using Handler = std::function<void(std::vector<Event>)>;

    // The label of every watcher's thread. The kernel keeps only its first 15 characters as the
    // thread's name.
    static constexpr const char *queueLabel = "app.velmora.watcher";

    // Stores the values; watching begins with start().
    FolderWatcher(std::string path, std::chrono::duration<double> latency, Handler handler);
    // Stops first.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;

    // True when the watcher runs, also when it was running already. False when the tree cannot
    // be watched: the folder is missing or no folder, or the inotify limits are reached.
    bool start();
    // Ends watching; once it returns no further batch is delivered. Harmless when not running.
    // Called from inside the handler, it returns at once and the current batch is the last.
    void stop();
    bool isRunning() const;

    const std::string &path() const { return m_path; }
    std::chrono::duration<double> latency() const { return m_latency; }

private:
    struct Session;
    static void run(std::shared_ptr<Session> session);

    const std::string m_path;
    const std::chrono::duration<double> m_latency;
    const Handler m_handler;
    mutable std::mutex m_mutex;
    std::shared_ptr<Session> m_session;
    std::thread m_thread;
};

} // namespace velmora
