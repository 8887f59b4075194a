#include "pipeline/FolderWatcher.h"

#include "platform/events/TreeEventStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC

// "utility" priority: an ordinary time-sharing thread, ten steps nicer.
constexpr int watcherNice = 10;

void lowerPriority()
{
    const auto tid = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && current >= watcherNice)
        return;
    setpriority(PRIO_PROCESS, tid, watcherNice);
}

void nameThread(std::thread &thread)
{
    // The kernel keeps 15 characters of a thread's name: "app.velmora.wat".
    char name[16] = {};
    std::memcpy(
        name, FolderWatcher::queueLabel, std::min(sizeof name - 1, std::strlen(FolderWatcher::queueLabel)));
    pthread_setname_np(thread.native_handle(), name);
}

timespec toTimespec(Clock::duration wait)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds);
    return timespec {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

} // namespace

// What one start() sets up. The thread holds it too, so a watcher stopped (or destroyed) from
// inside its own handler leaves the thread something valid to finish with.
struct FolderWatcher::Session
{
    Session(const std::string &path, Clock::duration latency, Handler handler)
        : stream(path)
        , latency(latency)
        , handler(std::move(handler))
    { }
    ~Session()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    events::TreeEventStream stream;
    const Clock::duration latency;
    const Handler handler;
    int wakeFd = -1; // eventfd written by stop()
    std::atomic<bool> stopping {false};
};

FolderWatcher::FolderWatcher(std::string path, std::chrono::duration<double> latency, Handler handler)
    : m_path(std::move(path))
    , m_latency(latency)
    , m_handler(std::move(handler))
{ }

FolderWatcher::~FolderWatcher()
{
    stop();
}

bool FolderWatcher::start()
{
    std::lock_guard lock(m_mutex);
    if (m_session)
        return true;
    const auto latency = std::chrono::duration_cast<Clock::duration>(m_latency);
    auto session = std::make_shared<Session>(m_path, std::max(latency, Clock::duration::zero()), m_handler);
    if (!session->stream.open())
        return false;
    session->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (session->wakeFd < 0)
        return false;
    try {
        m_thread = std::thread(&FolderWatcher::run, session);
        nameThread(m_thread);
    } catch (const std::system_error &) {
        return false;
    }
    m_session = std::move(session);
    return true;
}

void FolderWatcher::stop()
{
    std::shared_ptr<Session> session;
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        session = std::move(m_session);
        thread = std::move(m_thread);
    }
    if (!session)
        return;
    session->stopping.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(session->wakeFd, &one, sizeof one);
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // inside the handler: the thread ends as soon as it returns
    else if (thread.joinable())
        thread.join();
}

bool FolderWatcher::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_session != nullptr;
}

void FolderWatcher::run(std::shared_ptr<Session> session)
{
    lowerPriority();

    std::vector<events::TreeEventStream::Event> read;
    std::vector<Event> batch;
    std::optional<Clock::time_point> lastDelivery;
    const auto deliver = [&] {
        if (session->stopping.load())
            return;
        lastDelivery = Clock::now();
        if (session->handler)
            session->handler(std::exchange(batch, {}));
        else
            batch.clear();
    };

    pollfd fds[2] = {{session->stream.fd(), POLLIN, 0}, {session->wakeFd, POLLIN, 0}};
    while (!session->stopping.load()) {
        // Sleep without a timeout unless a gathered batch waits for its window to end.
        timespec wait {};
        const timespec *timeout = nullptr;
        if (!batch.empty()) {
            const Clock::time_point due = *lastDelivery + session->latency;
            const Clock::time_point now = Clock::now();
            if (now >= due) {
                deliver();
                continue;
            }
            wait = toTimespec(due - now);
            timeout = &wait;
        }
        const int ready = ppoll(fds, 2, timeout, nullptr);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL)))
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        read.clear();
        session->stream.read(read);
        for (auto &event : read)
            batch.push_back({std::move(event.path), event.flags});
        // After a quiet spell the first events go out at once; otherwise they wait for the window.
        if (!batch.empty() && (!lastDelivery || Clock::now() - *lastDelivery >= session->latency))
            deliver();
    }
}

} // namespace velmora
