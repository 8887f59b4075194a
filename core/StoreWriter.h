#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmora {

// The thread that writes the stores' files, so that saving never makes the GUI thread wait for a
// disk: a save writes a temporary file, fsyncs it, renames it into place and fsyncs the folder,
// and on a spinning disk or a USB stick each fsync can take tens of milliseconds.
//
// Writes run one at a time in the order they were queued, so two writes never interleave. A write
// queued for a file that already has one waiting replaces it and goes to the back of the queue:
// the last value wins, and values nobody will read again are not written at all.
//
// One per process. Its destructor lets everything queued run, then joins the thread.
class StoreWriter
{
public:
    static StoreWriter &shared();

    StoreWriter();
    ~StoreWriter();
    StoreWriter(const StoreWriter &) = delete;
    StoreWriter &operator=(const StoreWriter &) = delete;

    // Queues `write` for the file named `file` (its native path). `write` must not throw.
    void queue(const std::string &file, std::function<void()> write);
    // Returns once nothing is queued and nothing is being written: every write queued before the
    // call has run. Never from inside a write.
    void flush();

private:
    struct Job
    {
        std::string file;
        std::function<void()> write;
    };

    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake; // something was queued, or the writer stops
    std::condition_variable m_idle; // a write ended
    std::deque<Job> m_jobs;
    bool m_isWriting = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace velmora
