#include "platform/dispatch/Dispatch.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace velmora::dispatch {

namespace {

std::atomic<int> g_processorOverride{0};

// One call of concurrentPerform: workers and the caller claim iterations from `next`.
struct Job
{
    const std::function<void(std::size_t)> *body = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::mutex mutex;
    std::condition_variable done;
    // The first exception an iteration threw (out of memory, say); the iterations not yet started
    // are skipped, and the caller gets it once all are done.
    std::atomic<bool> failed {false};
    std::exception_ptr error;

    // Runs iterations until none are left to claim; true when this thread finished the last one.
    void work()
    {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count)
                return;
            if (!failed.load(std::memory_order_relaxed)) {
                try {
                    (*body)(i);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!error)
                        error = std::current_exception();
                    failed.store(true, std::memory_order_relaxed);
                }
            }
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                std::lock_guard lock(mutex);
                done.notify_all();
            }
        }
    }
};

thread_local bool t_insideIteration = false;

class Pool
{
public:
    Pool()
    {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        // The caller always works too, so n - 1 helpers saturate the machine.
        try {
            m_threads.reserve(n - 1);
            for (unsigned i = 0; i + 1 < n; ++i)
                m_threads.emplace_back([this] { run(); });
        } catch (...) {
            // No more threads to be had (under a memory limit, say): the loop runs on those there are,
            // or on the caller alone.
        }
    }

    ~Pool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (auto &t : m_threads)
            t.join();
    }

    void perform(const std::shared_ptr<Job> &job)
    {
        const std::size_t helpers = std::min<std::size_t>(job->count - 1, m_threads.size());
        if (helpers > 0) {
            {
                std::lock_guard lock(m_mutex);
                for (std::size_t i = 0; i < helpers; ++i)
                    m_queue.push_back(job);
            }
            if (helpers == 1)
                m_wake.notify_one();
            else
                m_wake.notify_all();
        }
        t_insideIteration = true;
        job->work();
        t_insideIteration = false;
        std::unique_lock lock(job->mutex);
        job->done.wait(lock, [&] { return job->finished.load(std::memory_order_acquire) == job->count; });
        if (job->error)
            std::rethrow_exception(job->error);
    }

private:
    void run()
    {
        t_insideIteration = true;
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
                if (m_stopping && m_queue.empty())
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            job->work();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stopping = false;
};

Pool &pool()
{
    static Pool instance;
    return instance;
}

} // namespace

void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)> &body)
{
    if (iterations == 0)
        return;
    if (iterations == 1 || t_insideIteration) {
        for (std::size_t i = 0; i < iterations; ++i)
            body(i);
        return;
    }
    auto job = std::make_shared<Job>();
    job->body = &body;
    job->count = iterations;
    pool().perform(job);
}

int activeProcessorCount()
{
    if (const int forced = g_processorOverride.load(std::memory_order_relaxed); forced > 0)
        return forced;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void setActiveProcessorCountOverride(int count) { g_processorOverride.store(count > 0 ? count : 0); }

} // namespace velmora::dispatch
