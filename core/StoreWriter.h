#pragma once

#include "core/SerialWorker.h"
#include "platform/fs/Result.h"

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// The thread that writes the stores' files, so that saving never makes the GUI thread wait for a
// disk: a save writes a temporary file, fsyncs it, renames it into place and fsyncs the folder,
// and on a spinning disk or a USB stick each fsync can take tens of milliseconds.
//
// Writes run one at a time on one serial worker, in the order their files were first queued, so
// two writes never interleave. A write queued for a file whose earlier write has not started yet
// takes that one's place: the last value wins, values nobody will read again are not written at
// all, and every caller still waiting for the file learns the result of the write that ran.
//
// One per process. Its destructor lets everything queued run, then joins the thread.
class StoreWriter
{
public:
    using Write = std::function<fs::Status()>;

    static StoreWriter &shared();

    StoreWriter();
    ~StoreWriter();
    StoreWriter(const StoreWriter &) = delete;
    StoreWriter &operator=(const StoreWriter &) = delete;

    // Queues `write` for the file named `file` (its native path). The future ends, on the
    // writer's thread, with the result of the write that ran for the file: this one, or a later
    // one that replaced it. A write that throws counts as ENOMEM.
    QFuture<fs::Status> queue(const std::string &file, Write write);
    // Returns once every write queued before the call has run. Never from inside a write.
    void flush();

private:
    // The newest write of one file and everyone waiting for it.
    struct Pending
    {
        Write write;
        std::vector<std::shared_ptr<QPromise<fs::Status>>> waiting;
    };

    void run(const std::string &file);

    std::mutex m_mutex;
    std::unordered_map<std::string, Pending> m_pending; // files whose write has not started
    // Last, so that it is destroyed first: queued writes run while the rest still exists.
    SerialWorker m_worker;
};

} // namespace velmora
