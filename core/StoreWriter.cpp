#include "core/StoreWriter.h"

#include <cerrno>
#include <future>
#include <system_error>
#include <utility>

namespace velmora {

StoreWriter &StoreWriter::shared()
{
    static StoreWriter writer;
    return writer;
}

StoreWriter::StoreWriter()
    : m_worker("velmora.stores")
{ }

StoreWriter::~StoreWriter() = default;

QFuture<fs::Status> StoreWriter::queue(const std::string &file, Write write)
{
    auto promise = std::make_shared<QPromise<fs::Status>>();
    promise->start();
    QFuture<fs::Status> future = promise->future();
    bool isFirst = false;
    {
        std::lock_guard lock(m_mutex);
        auto [pending, inserted] = m_pending.try_emplace(file);
        pending->second.write = std::move(write);
        pending->second.waiting.push_back(std::move(promise));
        isFirst = inserted;
    }
    // A file already waiting has its turn queued: that turn writes the newest value.
    if (isFirst)
        m_worker.post([this, file] { run(file); });
    return future;
}

void StoreWriter::flush()
{
    // A plain promise, not a QFuture: this runs while the application goes away too, when Qt's
    // thread pool, which a QFuture's wait consults, may be gone already.
    std::promise<void> reached;
    std::future<void> done = reached.get_future();
    m_worker.post([&reached] { reached.set_value(); });
    done.wait();
}

void StoreWriter::run(const std::string &file)
{
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        auto node = m_pending.extract(file);
        if (node.empty())
            return;
        pending = std::move(node.mapped());
    }
    fs::Status result;
    try {
        result = pending.write();
    } catch (...) {
        // Out of memory: that save is lost, as a failed save is; the value stays in memory.
        result = std::unexpected(std::error_code(ENOMEM, std::system_category()));
    }
    pending.write = {}; // whatever the write held goes before the next one starts
    for (const std::shared_ptr<QPromise<fs::Status>> &waiting : pending.waiting) {
        waiting->addResult(result);
        waiting->finish();
    }
}

} // namespace velmora
