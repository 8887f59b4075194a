#include "pipeline/FolderWatcher.h"

#include "platform/events/PathWatch.h"
#include "platform/events/TreeEventStream.h"
#include "platform/fs/MountTable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC
using events::EventFlags;

// "utility" priority: an ordinary time-sharing thread, ten steps nicer.
constexpr int watcherNice = 10;
// Files changed up to this long before the folder was found gone count as arrived since: file
// times come from a coarse clock, and the change may have been noticed a moment late.
constexpr std::int64_t changeMargin = 1'000'000'000;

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

// The clock file times are stamped with, in nanoseconds.
std::int64_t fileClockNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The folder the path names now (links resolved), or why there is none.
std::pair<std::string, int> resolve(const std::string &path)
{
    std::unique_ptr<char, void (*)(void *)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved)
        return {{}, errno};
    struct stat status;
    if (::stat(resolved.get(), &status) != 0)
        return {{}, errno};
    if (!S_ISDIR(status.st_mode))
        return {{}, ENOTDIR};
    return {resolved.get(), 0};
}

std::optional<events::TreeEventStream::Identity> identityOf(const std::string &path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return events::TreeEventStream::Identity {
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace

// What one start() sets up. The thread holds it too, so a watcher stopped (or destroyed) from
// inside its own handler leaves the thread something valid to finish with.
struct FolderWatcher::Session
{
    Session(const std::string &path, bool recursive, Clock::duration latency, Handler handler)
        : path(path)
        , recursive(recursive)
        , pathWatch(path)
        , latency(latency)
        , handler(std::move(handler))
    { }
    ~Session()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Watches whatever folder the path names now, if it is not the one watched already; the
    // events of the change go to `batch`. After a change of mounts, a tree that stays is rescanned.
    void follow(std::vector<Event> *batch, bool mountsChanged);
    // Takes the tree's events; true when the path must be followed again (the root went away).
    bool readTree(std::vector<Event> &batch);
    void setState(State next)
    {
        std::lock_guard lock(stateMutex);
        state = std::move(next);
    }
    void noteUnwatched(std::vector<Event> &batch);

    const std::string path;
    const bool recursive;
    std::unique_ptr<events::TreeEventStream> stream; // null while no folder is watched
    events::PathWatch pathWatch;
    fs::MountTable mounts;
    const Clock::duration latency;
    const Handler handler;
    int wakeFd = -1; // eventfd written by stop()
    std::atomic<bool> stopping {false};
    // Since when (file clock) the path has named no watched folder; 0 while one is watched.
    std::int64_t missingSince = 0;
    std::vector<std::string> unwatched;

    mutable std::mutex stateMutex;
    State state;
};

void FolderWatcher::Session::follow(std::vector<Event> *batch, bool mountsChanged)
{
    const auto [resolved, error] = resolve(path);
    if (stream && !stream->isRootLost() && error == 0 && resolved == stream->root()
        && identityOf(resolved) == stream->rootIdentity()) {
        if (mountsChanged && recursive && batch) {
            std::vector<events::TreeEventStream::Event> found;
            stream->rescan(found);
            for (auto &event : found)
                batch->push_back({std::move(event.path), event.flags});
            noteUnwatched(*batch);
        }
        return;
    }

    // The path names another folder now, or none.
    if (stream) {
        if (batch && !stream->isRootLost())
            batch->push_back(
                {stream->root(), EventFlags::rootChanged | EventFlags::itemRemoved | EventFlags::itemIsDir});
        stream.reset();
        unwatched.clear();
    }
    const auto waiting = [&](int why, std::vector<std::string> unwatchedFolders = {}) {
        if (missingSince == 0)
            missingSince = fileClockNow();
        setState({{}, false, why, std::move(unwatchedFolders)});
    };
    if (error != 0)
        return waiting(error);

    // What arrived since the path last named the folder watched is new; what the folder held
    // before it came (moved back, mounted again) is not.
    auto next = std::make_unique<events::TreeEventStream>(resolved, recursive);
    std::vector<events::TreeEventStream::Event> contents;
    const std::int64_t since = (missingSince != 0 ? missingSince : fileClockNow()) - changeMargin;
    if (const auto opened = batch ? next->open(contents, since) : next->open(); !opened)
        return waiting(opened.error(),
            opened.error() == ENOSPC ? std::vector<std::string> {resolved} : std::vector<std::string> {});
    missingSince = 0;
    stream = std::move(next);
    unwatched = stream->unwatchedFolders();
    setState({resolved, true, 0, unwatched});
    if (batch) {
        batch->push_back(
            {resolved, EventFlags::rootChanged | EventFlags::itemCreated | EventFlags::itemIsDir});
        for (auto &event : contents)
            batch->push_back({std::move(event.path), event.flags});
    }
}

bool FolderWatcher::Session::readTree(std::vector<Event> &batch)
{
    std::vector<events::TreeEventStream::Event> read;
    stream->read(read);
    for (auto &event : read)
        batch.push_back({std::move(event.path), event.flags});
    noteUnwatched(batch);
    return stream->isRootLost();
}

// The folders beyond the watch limit changed: the state follows, and the handler hears of it.
void FolderWatcher::Session::noteUnwatched(std::vector<Event> &batch)
{
    std::vector<std::string> now = stream->unwatchedFolders();
    if (now == unwatched)
        return;
    unwatched = std::move(now);
    setState({stream->root(), true, 0, unwatched});
    batch.push_back({stream->root(), EventFlags::folderNotWatched | EventFlags::itemIsDir});
}

FolderWatcher::FolderWatcher(
    std::string path, std::chrono::duration<double> latency, Handler handler, bool watchesSubfolders)
    : m_path(std::move(path))
    , m_latency(latency)
    , m_handler(std::move(handler))
    , m_watchesSubfolders(watchesSubfolders)
{ }

FolderWatcher::~FolderWatcher()
{
    stop();
}

bool FolderWatcher::start()
{
    std::lock_guard lock(m_mutex);
    if (m_session) {
        std::lock_guard stateLock(m_session->stateMutex);
        return m_session->state.isWatching;
    }
    const auto latency = std::chrono::duration_cast<Clock::duration>(m_latency);
    auto session = std::make_shared<Session>(
        m_path, m_watchesSubfolders, std::max(latency, Clock::duration::zero()), m_handler);
    if (!session->pathWatch.open())
        return false;
    session->follow(nullptr, false);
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
    std::lock_guard stateLock(m_session->stateMutex);
    return m_session->state.isWatching;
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

FolderWatcher::State FolderWatcher::state() const
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_mutex);
        session = m_session;
    }
    if (!session)
        return {};
    std::lock_guard lock(session->stateMutex);
    return session->state;
}

void FolderWatcher::run(std::shared_ptr<Session> session)
{
    lowerPriority();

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
        pollfd fds[4] = {{session->stream ? session->stream->fd() : -1, POLLIN, 0},
            {session->pathWatch.fd(), POLLIN, 0}, {session->mounts.fd(), POLLPRI, 0},
            {session->wakeFd, POLLIN, 0}};
        const int ready = ppoll(fds, 4, timeout, nullptr);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[3].revents != 0)
            break;
        bool mustFollow = false;
        bool mountsChanged = false;
        if (fds[0].revents & POLLIN)
            mustFollow = session->readTree(batch);
        if (fds[0].revents & (POLLERR | POLLNVAL))
            mustFollow = true;
        if ((fds[1].revents & POLLIN) && session->pathWatch.read())
            mustFollow = true;
        if (fds[2].revents & (POLLPRI | POLLERR)) {
            mustFollow = true;
            mountsChanged = true;
        }
        if (mustFollow)
            session->follow(&batch, mountsChanged);
        // After a quiet spell the first events go out at once; otherwise they wait for the window.
        if (!batch.empty() && (!lastDelivery || Clock::now() - *lastDelivery >= session->latency))
            deliver();
    }
}

} // namespace velmora
