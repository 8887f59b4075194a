#include "core/StoreWriter.h"

#include <algorithm>

#include <pthread.h>

namespace velmora {

StoreWriter &StoreWriter::shared()
{
    static StoreWriter writer;
    return writer;
}

StoreWriter::StoreWriter()
    : m_thread([this] { loop(); })
{
    pthread_setname_np(m_thread.native_handle(), "velmora.stores");
}

StoreWriter::~StoreWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void StoreWriter::queue(const std::string &file, std::function<void()> write)
{
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_jobs, [&](const Job &job) { return job.file == file; });
        m_jobs.push_back({file, std::move(write)});
    }
    m_wake.notify_one();
}

void StoreWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_isWriting; });
}

void StoreWriter::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and everything queued has been written
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_isWriting = true;
        lock.unlock();
        try {
            job.write();
        } catch (...) {
            // Out of memory: that save is lost, as a failed save is; the value stays in memory.
        }
        job = {}; // whatever the write held goes before the next one starts
        lock.lock();
        m_isWriting = false;
        m_idle.notify_all();
    }
}

} // namespace velmora
