#include "pipeline/WatchPipeline.h"

#include "core/ImageFormat.h"
#include "core/OutputBehavior.h"
#include "pipeline/FileProcessor.h"
#include "pipeline/FolderWatcher.h"
#include "pipeline/OutcomeRecorder.h"
#include "pipeline/ProcessedMarker.h"
#include "platform/events/EventFlags.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathNames.h"

#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

namespace {

using fs::PathNames::lastComponent;
using fs::PathNames::nativePath;

using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC, like Qt's timers on Linux

// Qt timers count whole milliseconds; rounding up keeps every wait at least as long as asked.
std::chrono::milliseconds timerInterval(std::chrono::nanoseconds duration)
{
    return std::max(
        std::chrono::ceil<std::chrono::milliseconds>(duration), std::chrono::milliseconds::zero());
}

// Whether `folder` lies somewhere below `root`.
bool isBelow(std::string_view folder, std::string_view root)
{
    const std::string_view prefix = root.ends_with('/') ? root.substr(0, root.size() - 1) : root;
    return folder.size() > prefix.size() + 1 && folder.starts_with(prefix) && folder[prefix.size()] == '/';
}

// One stat() of a settling file.
struct Sample
{
    std::int64_t size = 0;
    fs::FileTime modificationTime;
    friend bool operator==(const Sample &, const Sample &) = default;
};

} // namespace

// All of the pipeline's state. Lives on the pipeline's thread; every member function runs there.
class WatchPipeline::Worker : public QObject
{
public:
    Worker(Process process, Timing timing, OutcomeRecorder &recorder, fs::FileSystem &fileSystem)
        : m_process(std::move(process))
        , m_timing(timing)
        , m_recorder(recorder)
        , m_fileSystem(fileSystem)
    { }

    // Set once, before the worker receives anything.
    void setInbox(std::weak_ptr<Inbox> inbox) { m_inbox = std::move(inbox); }

    QList<QUuid> setRules(const QList<FolderRule> &rules);
    void setWatchStatusHandler(OnWatchStatus handler);
    void stop();
    // stop(), the queue dropped, and `done` finished once no file is underway any more.
    void stopAndFinish(std::shared_ptr<QPromise<void>> done);
    int watchedFolderCount() const
    {
        return static_cast<int>(std::count_if(
            m_active.begin(), m_active.end(), [](const ActiveRule &entry) { return entry.isAvailable; }));
    }
    void ingest(const std::vector<FolderWatcher::Event> &events, const FolderWatcher *from);
    // The last call: afterwards no watcher runs, no timer fires and nothing is recorded.
    void shutDown();

private:
    struct ActiveRule
    {
        FolderRule rule;
        std::string root; // the resolved folder being watched
        std::shared_ptr<FolderWatcher> watcher;
        std::string expanded; // the rule's folder, "~" expanded, links unresolved
        bool isAvailable = true; // its folder is watched now
        FolderWatcher::State state; // as the watcher last told it
    };

    // A file in the debounce or stability stage. Its one timer is its task: each wait is a
    // single-shot start, and cancelling the task stops the timer and drops its connection.
    struct Pending
    {
        QUuid token;
        QTimer *timer = nullptr; // child of the worker
        bool isSettling = false;
        Clock::time_point deadline {};
        std::optional<Sample> previous;
    };

    const ActiveRule *activeRule(const std::vector<ActiveRule> &rules, const QUuid &id) const;
    std::shared_ptr<FolderWatcher> makeWatcher(const std::string &folder, bool watchesSubfolders);
    const FolderRule *ruleFor(std::string_view path) const;
    void refresh(ActiveRule &entry);
    void publishStatus();
    void dropOrphans();

    void schedule(const std::string &path);
    void resume(const std::string &path, const QUuid &token);
    bool isStillBeingWritten(const std::string &path);
    void park(Pending &entry);
    void settled(std::unordered_map<std::string, Pending>::iterator entry, bool stable);
    void discard(Pending &entry);

    void enqueue(std::string path);
    void runQueued();
    bool run(const std::string &path);
    void processed(QFutureWatcher<ProcessingOutcome> *watcher);
    void runFinished();
    // A file left alone because its replacement could not be recorded: it settles and takes its
    // turn again once the recorder can keep records.
    void withhold(const std::string &path);
    void retryWithheld();

    const Process m_process;
    const Timing m_timing;
    OutcomeRecorder &m_recorder;
    std::weak_ptr<Inbox> m_inbox;
    fs::FileSystem &m_fileSystem;

    std::vector<ActiveRule> m_active; // in the order setRules was given them
    QList<QUuid> m_unstarted; // rules of the last setRules whose watcher could not even wait
    OnWatchStatus m_onWatchStatus;
    std::optional<WatchStatus> m_toldStatus;
    std::unordered_map<std::string, Pending> m_pending;
    // Files modified since a writer last closed them: still open for writing.
    std::unordered_set<std::string> m_beingWritten;
    std::deque<std::string> m_queue; // settled files waiting for their turn
    bool m_isRunning = false; // a file is being processed or its outcome recorded
    QObject *m_inFlight = nullptr; // the future watcher of that file's current wait
    std::vector<std::shared_ptr<QPromise<void>>> m_idleWaiters; // stopAndFinish() calls waiting
    std::vector<std::string> m_withheld; // in the order they were left alone
    QObject *m_recordsWait = nullptr; // the future watcher waiting until records can be kept
    bool m_isShutDown = false;
};

// The one way into the worker from other threads. Watcher handlers hold it weakly, so a batch
// that arrives while the pipeline goes away is dropped instead of reaching a dead worker.
class WatchPipeline::Inbox
{
public:
    explicit Inbox(Worker *worker)
        : m_worker(worker)
    { }

    // Queues `job` behind everything posted before; false (and `job` is dropped) once closed.
    bool post(std::function<void(Worker &)> job)
    {
        std::lock_guard lock(m_mutex);
        if (!m_worker)
            return false;
        return QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, job = std::move(job)] { job(*worker); }, Qt::QueuedConnection);
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_worker = nullptr;
    }

private:
    std::mutex m_mutex;
    Worker *m_worker;
};

// --- rules and watchers ---

namespace {

// Whether a running watcher stays as it is: watching its whole tree, or waiting for a folder
// that is not there. One that ran out of watches (or instances) is started anew, as other rules
// may have made room.
bool isSettledWatcher(const FolderWatcher &watcher)
{
    const FolderWatcher::State state = watcher.state();
    if (state.isWatching)
        return state.unwatchedFolders.empty();
    return watcher.isRunning() && (state.error == ENOENT || state.error == ENOTDIR);
}

} // namespace

QList<QUuid> WatchPipeline::Worker::setRules(const QList<FolderRule> &rules)
{
    struct Planned
    {
        FolderRule rule;
        std::string expanded;
        std::string root;
        std::shared_ptr<FolderWatcher> kept;
    };
    std::vector<Planned> plan;
    for (const FolderRule &rule : rules) {
        if (m_isShutDown)
            break;
        if (!rule.isEnabled || rule.path.isEmpty())
            continue;
        const std::string expanded = m_fileSystem.expandTilde(nativePath(rule.path));
        const std::string root = m_fileSystem.realPath(expanded).value_or(expanded);
        const ActiveRule *current = activeRule(m_active, rule.id);
        const bool keeps = current && current->root == root
            && current->watcher->watchesSubfolders() == rule.watchSubfolders
            && isSettledWatcher(*current->watcher);
        const auto same =
            std::find_if(plan.begin(), plan.end(), [&](const Planned &p) { return p.rule.id == rule.id; });
        Planned planned {rule, expanded, root, keeps ? current->watcher : nullptr};
        if (same != plan.end())
            *same = std::move(planned);
        else
            plan.push_back(std::move(planned));
    }

    // The watchers that go are stopped first: the watches they free may be needed by the new ones.
    for (const ActiveRule &old : m_active) {
        const bool kept =
            std::any_of(plan.begin(), plan.end(), [&](const Planned &p) { return p.kept == old.watcher; });
        if (!kept)
            old.watcher->stop();
    }

    std::vector<ActiveRule> next;
    QList<QUuid> unavailable;
    m_unstarted.clear();
    for (Planned &planned : plan) {
        std::shared_ptr<FolderWatcher> watcher = planned.kept;
        if (!watcher) {
            watcher = makeWatcher(planned.expanded, planned.rule.watchSubfolders);
            // A folder that is not a folder (or missing) is waited for; one that cannot even be
            // waited for is not kept.
            watcher->start();
            if (!watcher->isRunning()) {
                unavailable.append(planned.rule.id);
                m_unstarted.append(planned.rule.id);
                continue;
            }
        }
        ActiveRule entry {planned.rule, planned.root, std::move(watcher), planned.expanded, true, {}};
        refresh(entry);
        // As the pipeline's file system sees it; the watcher says when that changes.
        if (!m_fileSystem.exists(planned.root) || !m_fileSystem.isFolder(planned.root))
            entry.isAvailable = false;
        if (!entry.isAvailable)
            unavailable.append(planned.rule.id);
        next.push_back(std::move(entry));
    }
    m_active = std::move(next);
    dropOrphans();
    publishStatus();
    return unavailable;
}

void WatchPipeline::Worker::setWatchStatusHandler(OnWatchStatus handler)
{
    m_onWatchStatus = std::move(handler);
    m_toldStatus.reset();
    publishStatus();
}

// The entry takes what its watcher says it watches now.
void WatchPipeline::Worker::refresh(ActiveRule &entry)
{
    entry.state = entry.watcher->state();
    entry.isAvailable = entry.state.isWatching;
    if (entry.state.isWatching)
        entry.root = entry.state.root;
}

void WatchPipeline::Worker::publishStatus()
{
    if (!m_onWatchStatus || m_isShutDown)
        return;
    WatchStatus status;
    status.unavailableRuleIDs = m_unstarted;
    for (const ActiveRule &entry : m_active) {
        if (!entry.isAvailable)
            status.unavailableRuleIDs.append(entry.rule.id);
        for (const std::string &folder : entry.state.unwatchedFolders) {
            if (std::find(status.unwatchedFolders.begin(), status.unwatchedFolders.end(), folder)
                == status.unwatchedFolders.end())
                status.unwatchedFolders.push_back(folder);
        }
    }
    if (m_toldStatus == status)
        return;
    m_toldStatus = status;
    m_onWatchStatus(std::move(status));
}

// Files waiting for their writers that no rule owns any more, and what is known of writers there.
void WatchPipeline::Worker::dropOrphans()
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (!it->second.timer->isActive() && !ruleFor(it->first)) {
            discard(it->second);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(m_beingWritten, [this](const std::string &path) { return !ruleFor(path); });
}

void WatchPipeline::Worker::stop()
{
    for (const ActiveRule &entry : m_active)
        entry.watcher->stop();
    m_active.clear();
    for (auto &[path, entry] : m_pending)
        discard(entry);
    m_pending.clear();
    m_beingWritten.clear();
}

void WatchPipeline::Worker::stopAndFinish(std::shared_ptr<QPromise<void>> done)
{
    stop();
    m_queue.clear();
    if (m_isRunning) {
        m_idleWaiters.push_back(std::move(done));
        return;
    }
    done->finish();
}

void WatchPipeline::Worker::shutDown()
{
    stop();
    m_queue.clear();
    m_idleWaiters.clear(); // their futures end cancelled
    delete m_inFlight; // no outcome is recorded any more
    m_inFlight = nullptr;
    delete m_recordsWait;
    m_recordsWait = nullptr;
    m_withheld.clear();
    m_isShutDown = true;
}

const WatchPipeline::Worker::ActiveRule *WatchPipeline::Worker::activeRule(
    const std::vector<ActiveRule> &rules, const QUuid &id) const
{
    const auto it =
        std::find_if(rules.begin(), rules.end(), [&](const ActiveRule &e) { return e.rule.id == id; });
    return it == rules.end() ? nullptr : &*it;
}

std::shared_ptr<FolderWatcher> WatchPipeline::Worker::makeWatcher(
    const std::string &folder, bool watchesSubfolders)
{
    // The watcher is known to its handler only once it exists; it delivers nothing before start().
    auto self = std::make_shared<const FolderWatcher *>(nullptr);
    // Runs on the watcher's thread: it only hands the batch over.
    auto handler = [inbox = m_inbox, self](std::vector<FolderWatcher::Event> batch) {
        if (const auto strong = inbox.lock()) {
            strong->post(
                [batch = std::move(batch), from = *self](Worker &worker) { worker.ingest(batch, from); });
        }
    };
    auto watcher =
        std::make_shared<FolderWatcher>(folder, watcherLatency, std::move(handler), watchesSubfolders);
    *self = watcher.get();
    return watcher;
}

// --- intake ---

void WatchPipeline::Worker::ingest(const std::vector<FolderWatcher::Event> &events, const FolderWatcher *from)
{
    if (m_isShutDown)
        return;
    const auto source = std::find_if(m_active.begin(), m_active.end(),
        [&](const ActiveRule &entry) { return entry.watcher.get() == from; });
    for (const FolderWatcher::Event &event : events) {
        if (event.isWatchChange()) {
            if (source != m_active.end())
                refresh(*source);
            continue;
        }
        if (event.has(events::EventFlags::mustScanSubDirs)) {
            // Events were lost: whether a writer closed its file meanwhile is not known. The files
            // that arrived meanwhile come again, and the check for open writers decides.
            std::erase_if(
                m_beingWritten, [&](const std::string &path) { return path.starts_with(event.path + "/"); });
            continue;
        }
        if (!event.isFile() || !ruleFor(event.path))
            continue;
        if (event.has(events::EventFlags::itemWriteClosed))
            m_beingWritten.erase(event.path);
        else if (event.has(events::EventFlags::itemModified))
            m_beingWritten.insert(event.path);
        else if (event.has(events::EventFlags::itemRemoved))
            m_beingWritten.erase(event.path);
        if (event.isContentChange())
            schedule(event.path);
    }
    publishStatus();
}

// The rule that owns a file: the active rule with the longest root that holds the file directly,
// or below it when the rule watches subfolders. Only that rule is asked about the format.
const FolderRule *WatchPipeline::Worker::ruleFor(std::string_view path) const
{
    const std::string_view name = lastComponent(path);
    if (name.starts_with('.'))
        return nullptr; // hidden, including the processor's own temporary files
    const std::string extension = fs::PathNames::asciiLower(fs::PathNames::extension(name));
    if (std::find(transientExtensions.begin(), transientExtensions.end(), extension)
        != transientExtensions.end())
        return nullptr;
    const std::optional<ImageFormat> format = ImageFormat::fromPathExtension(extension);
    if (!format)
        return nullptr;

    const std::string_view parent = fs::PathNames::parentFolder(path);
    const ActiveRule *owner = nullptr;
    for (const ActiveRule &entry : m_active) {
        if (!entry.isAvailable)
            continue;
        const bool holds =
            parent == entry.root || (entry.rule.watchSubfolders && isBelow(parent, entry.root));
        if (holds && (!owner || entry.root.size() > owner->root.size()))
            owner = &entry;
    }
    if (!owner || !owner->rule.formats.contains(*format))
        return nullptr;
    if (owner->rule.outputBehavior == OutputBehavior::subfolder
        && lastComponent(parent) == OutputBehavior::subfolderName)
        return nullptr; // our own results
    return &owner->rule;
}

// --- debounce and stability ---

void WatchPipeline::Worker::schedule(const std::string &path)
{
    auto [it, isNew] = m_pending.try_emplace(path);
    Pending &entry = it->second;
    if (isNew) {
        entry.timer = new QTimer(this);
        entry.timer->setSingleShot(true);
        entry.timer->setTimerType(Qt::PreciseTimer);
    } else {
        entry.timer->stop(); // cancels the earlier task, whichever wait it was in
        entry.timer->disconnect(this);
    }
    const QUuid token = QUuid::createUuid();
    entry.token = token;
    entry.isSettling = false;
    entry.previous.reset();
    connect(entry.timer, &QTimer::timeout, this, [this, path, token] { resume(path, token); });
    entry.timer->start(timerInterval(m_timing.debounce));
}

// A wait of the task with `token` is over: the debounce (then the first sample is taken at once)
// or a stability interval.
void WatchPipeline::Worker::resume(const std::string &path, const QUuid &token)
{
    const auto it = m_pending.find(path);
    if (it == m_pending.end() || it->second.token != token)
        return; // cancelled or superseded meanwhile
    Pending &entry = it->second;
    const Clock::time_point now = Clock::now();
    if (!entry.isSettling) {
        // Written to since its writer last closed it: the writer is still at work, however quiet.
        if (m_beingWritten.contains(path))
            return park(entry);
        entry.isSettling = true;
        entry.deadline = now + m_timing.stabilityTimeout;
    }
    if (now >= entry.deadline)
        return settled(it, false); // still changing: dropped until its next event

    const auto status = m_fileSystem.status(path);
    if (!status || !status->isRegularFile) {
        m_beingWritten.erase(path);
        return settled(it, false);
    }
    const Sample sample {status->size, status->modificationTime};
    if (entry.previous && sample.size > 0 && sample == *entry.previous) {
        if (isStillBeingWritten(path))
            return park(entry);
        return settled(it, true);
    }
    entry.previous = sample;
    entry.timer->start(timerInterval(m_timing.stabilityInterval));
}

// Quiet, yet not done: a process has it open for writing (one that opened it before the folder
// was watched, or that renamed it into place early), or parts of it are still holes.
bool WatchPipeline::Worker::isStillBeingWritten(const std::string &path)
{
    const fs::Result<fs::FileDescriptor> folder =
        m_fileSystem.openFolder(std::string(fs::PathNames::parentFolder(path)));
    if (!folder)
        return false;
    const fs::Result<fs::FileDescriptor> file =
        m_fileSystem.openFile(*folder, std::string(lastComponent(path)));
    if (!file)
        return false;
    const fs::Result<bool> open = m_fileSystem.isOpenForWriting(*file);
    if (open && *open)
        return true;
    const fs::Result<bool> holes = m_fileSystem.hasHoles(*file);
    return holes && *holes;
}

// The file waits, with no timer running, for its writer's next write or close: that event starts
// its debounce again.
void WatchPipeline::Worker::park(Pending &entry)
{
    entry.timer->stop();
    entry.isSettling = false;
    entry.previous.reset();
}

void WatchPipeline::Worker::settled(std::unordered_map<std::string, Pending>::iterator entry, bool stable)
{
    std::string path = entry->first;
    discard(entry->second);
    m_pending.erase(entry);
    if (stable)
        enqueue(std::move(path));
}

void WatchPipeline::Worker::discard(Pending &entry)
{
    entry.timer->stop();
    entry.timer->disconnect(this);
    entry.timer->deleteLater(); // it may be the timer whose timeout is being handled right now
    entry.timer = nullptr;
}

// --- processing, strictly one file at a time ---

void WatchPipeline::Worker::enqueue(std::string path)
{
    m_queue.push_back(std::move(path));
    runQueued();
}

void WatchPipeline::Worker::runQueued()
{
    while (!m_isRunning && !m_queue.empty() && !m_isShutDown) {
        const std::string path = std::move(m_queue.front());
        m_queue.pop_front();
        m_isRunning = run(path);
    }
}

// Starts processing `path`; false when the file ended at once, true while its run waits.
bool WatchPipeline::Worker::run(const std::string &path)
{
    if (ProcessedMarker::isMarked(path, m_fileSystem))
        return false;
    const FolderRule *rule = ruleFor(path);
    if (!rule)
        return false; // its rule was removed, disabled or paused meanwhile, or it no longer qualifies
    QFuture<ProcessingOutcome> outcome;
    try {
        outcome = m_process(path, *rule);
    } catch (...) {
        return false;
    }
    auto *watcher = new QFutureWatcher<ProcessingOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { processed(watcher); });
    watcher->setFuture(outcome);
    m_inFlight = watcher;
    return true;
}

void WatchPipeline::Worker::processed(QFutureWatcher<ProcessingOutcome> *watcher)
{
    m_inFlight = nullptr;
    watcher->deleteLater();
    std::optional<ProcessingOutcome> outcome;
    try {
        const QFuture<ProcessingOutcome> future = watcher->future();
        if (!future.isCanceled() && future.resultCount() > 0)
            outcome = future.result();
    } catch (...) { }
    if (outcome && outcome->skipped() && outcome->skipped()->reason == SkipReason::cannotRecord)
        withhold(outcome->path());
    if (!outcome || outcome->skipped())
        return runFinished();

    QFuture<void> recorded;
    try {
        recorded = m_recorder.record(*outcome);
    } catch (...) {
        return runFinished();
    }
    auto *recordWatcher = new QFutureWatcher<void>(this);
    connect(recordWatcher, &QFutureWatcherBase::finished, this, [this, recordWatcher] {
        m_inFlight = nullptr;
        recordWatcher->deleteLater();
        runFinished();
    });
    recordWatcher->setFuture(recorded); // a finished or cancelled future reports finished too
    m_inFlight = recordWatcher;
}

void WatchPipeline::Worker::withhold(const std::string &path)
{
    if (std::find(m_withheld.begin(), m_withheld.end(), path) == m_withheld.end())
        m_withheld.push_back(path);
    if (m_recordsWait)
        return;
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, &Worker::retryWithheld);
    watcher->setFuture(m_recorder.whenRecordsCanBeKept()); // cancelled with the recorder: no retry
    m_recordsWait = watcher;
}

void WatchPipeline::Worker::retryWithheld()
{
    auto *watcher = static_cast<QFutureWatcher<void> *>(std::exchange(m_recordsWait, nullptr));
    watcher->deleteLater();
    if (watcher->isCanceled())
        return;
    // Judged afresh: a file whose rule is gone or paused meanwhile stays alone.
    for (const std::string &path : std::exchange(m_withheld, {})) {
        if (ruleFor(path))
            schedule(path);
    }
}

void WatchPipeline::Worker::runFinished()
{
    m_isRunning = false;
    runQueued();
    if (m_isRunning)
        return;
    for (const std::shared_ptr<QPromise<void>> &done : std::exchange(m_idleWaiters, {}))
        done->finish();
}

// --- the public side ---

WatchPipeline::WatchPipeline(
    FileProcessor &processor, Timing timing, OutcomeRecorder &recorder, fs::FileSystem &fileSystem)
    : WatchPipeline(std::bind_front(&FileProcessor::process, &processor), timing, recorder, fileSystem)
{ }

WatchPipeline::WatchPipeline(Process process, Timing timing, OutcomeRecorder &recorder, fs::FileSystem &fileSystem)
    : m_thread(std::make_unique<QThread>())
    , m_worker(new Worker(std::move(process), timing, recorder, fileSystem))
{
    m_inbox = std::make_shared<Inbox>(m_worker);
    m_worker->setInbox(m_inbox);
    m_worker->moveToThread(m_thread.get());
    // The worker's timers and future watchers are its children: it goes on its own thread.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->setObjectName(QStringLiteral("velmora.watch"));
    m_thread->start();
}

WatchPipeline::~WatchPipeline()
{
    m_inbox->close();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

template<class T, class Body>
QFuture<T> WatchPipeline::call(Body body) const
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    // When the pipeline is going away the job is dropped and the future ends cancelled.
    m_inbox->post([promise, body = std::move(body)](Worker &worker) mutable {
        if constexpr (std::is_void_v<T>)
            body(worker);
        else
            promise->addResult(body(worker));
        promise->finish();
    });
    return future;
}

QFuture<QList<QUuid>> WatchPipeline::setRules(QList<FolderRule> rules)
{
    return call<QList<QUuid>>([rules = std::move(rules)](Worker &worker) { return worker.setRules(rules); });
}

QFuture<void> WatchPipeline::setWatchStatusHandler(OnWatchStatus handler)
{
    return call<void>([handler = std::move(handler)](
                          Worker &worker) mutable { worker.setWatchStatusHandler(std::move(handler)); });
}

QFuture<void> WatchPipeline::stop()
{
    return call<void>([](Worker &worker) { worker.stop(); });
}

QFuture<void> WatchPipeline::stopAndFinish()
{
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> future = done->future();
    done->start();
    // When the pipeline is going away the job is dropped and the future ends cancelled.
    m_inbox->post([done](Worker &worker) mutable { worker.stopAndFinish(std::move(done)); });
    return future;
}

QFuture<int> WatchPipeline::watchedFolderCount() const
{
    return call<int>([](Worker &worker) { return worker.watchedFolderCount(); });
}

} // namespace velmora
