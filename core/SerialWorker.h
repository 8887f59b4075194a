#pragma once

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace velmora {

// One thread of its own that runs jobs one at a time, in the order they were posted (from any
// thread). The destructor lets every queued job finish, then joins the thread; it must not run on
// the worker thread itself.
class SerialWorker
{
public:
    // `threadName`: at most 15 characters are kept by the kernel.
    explicit SerialWorker(const std::string &threadName);
    ~SerialWorker();
    SerialWorker(const SerialWorker &) = delete;
    SerialWorker &operator=(const SerialWorker &) = delete;

    void post(std::function<void()> job);

    // Queues `body` and answers a future of its result. An exception thrown by `body` becomes the
    // future's exception (rethrown by result() and waitForFinished(), seen by onFailed()).
    template<class T, class Body>
    QFuture<T> run(Body body)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        // Started at once, so that result() and waitForFinished() wait for a job still queued.
        promise->start();
        post([promise, body = std::move(body)]() mutable {
            try {
                if constexpr (std::is_void_v<T>)
                    body();
                else
                    promise->addResult(body());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace velmora
