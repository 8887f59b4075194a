#include "core/SerialWorker.h"

#include <pthread.h>

namespace velmora {

SerialWorker::SerialWorker(const std::string &threadName)
    : m_thread([this] { loop(); })
{
    pthread_setname_np(m_thread.native_handle(), threadName.substr(0, 15).c_str());
}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialWorker::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping, and everything queued has run
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A job posted directly must not end the worker; run() jobs never throw.
        }
    }
}

} // namespace velmora
