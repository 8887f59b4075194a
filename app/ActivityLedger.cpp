/*
 * Turns processing outcomes into two values held in memory, the totals and the recent list, and
 * has both written to disk. A change is made on a copy and handed to setStats() or setActivity(),
 * which replace the member; saveBoth() comes after both, because the keepers' callbacks read the
 * members. Calls to record() from other threads are queued to the object's own thread, so these
 * two values need no lock. The mutex serves only the callers waiting for the list to become
 * writable.
 */
#include "app/ActivityLedger.h"

#include "app/Clipboard.h"
#include "app/CompletionNotifier.h"
#include "core/StoreWriter.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <utility>

namespace velmora {

// The keepers' callbacks capture this and use the stores and values, so those members have to be
// declared before the keepers. A store whose load gives no value starts from the default.
ActivityLedger::ActivityLedger(const QString &dataDirectory, fs::FileSystem &fileSystem, QObject *parent)
    : QObject(parent)
    , m_statsStore(QStringLiteral("stats.json"), dataDirectory, fileSystem)
    , m_activityStore(QStringLiteral("activity.json"), dataDirectory, fileSystem)
    , m_stats(m_statsStore.load().value_or(Stats {}))
    , m_activity(m_activityStore.load().value_or(QList<ActivityRecord> {}))
    , m_statsKeeper([this] { return m_statsStore.saveLater(m_stats); })
    , m_activityKeeper([this] { return m_activityStore.saveLater(m_activity); })
{
    // A failure of the totals is merely passed on, while one of the list also goes through a slot
    // that updates canKeepRecords() and the waiters.
    connect(&m_statsKeeper, &StoreKeeper::failureChanged, this, &ActivityLedger::saveFailureChanged);
    connect(
        &m_activityKeeper, &StoreKeeper::failureChanged, this, &ActivityLedger::activitySaveFailureChanged);
}

ActivityLedger::~ActivityLedger()
{
    StoreWriter::shared().flush();
}

// --- recording ---

QFuture<void> ActivityLedger::record(ProcessingOutcome outcome)
{
    if (QThread::currentThread() == thread())
        return recordHere(outcome);
    // From another thread (the pipeline's): recorded on ours. Should this object be gone before
    // the call arrives, the dropped promise cancels the future, which releases the caller too.
    auto recorded = std::make_shared<QPromise<void>>();
    recorded->start();
    QFuture<void> future = recorded->future();
    QMetaObject::invokeMethod(
        this,
        [this, recorded, outcome = std::move(outcome)] {
            // The promise is finished when the saves end, not when the queued call arrives, so a
            // caller on another thread waits for the writes themselves.
            recordHere(outcome).then([recorded] { recorded->finish(); });
        },
        Qt::QueuedConnection);
    return future;
}

QFuture<void> ActivityLedger::recordHere(const ProcessingOutcome &outcome)
{
    const ProcessingOutcome::Compressed *compressed = outcome.compressed();
    if (!compressed) {
        // A failure changes neither value, so there is nothing to save and the future is ready at
        // once.
        if (outcome.failed())
            emit recorded(outcome);
        return QtFuture::makeReadyFuture();
    }
    const ActivityRecord &record = compressed->record;
    count(record);
    list(record);
    // Started here but not awaited: recorded() below can go out while the writes are still under
    // way.
    QFuture<void> saved = saveBoth();

    if (compressed->rule.copyToClipboard)
        Clipboard::copyFile(record.outputPath);
    if (compressed->rule.notifyOnCompletion)
        CompletionNotifier::notify(record);
    emit recorded(outcome);
    return saved;
}

QFuture<void> ActivityLedger::recordRecovered(const ActivityRecord &record)
{
    const bool isListed = std::any_of(
        m_activity.cbegin(), m_activity.cend(), [&](const ActivityRecord &listed) { return listed.id == record.id; });
    if (isListed)
        return QtFuture::makeReadyFuture(); // both stores have it: the list is written after the totals
    // If the totals on disk read 7 images with this ID as the last, they stay at 7 and only the
    // list grows; counting again would make it 8 for one image.
    if (m_stats.lastRecordID != record.id)
        count(record);
    list(record);
    return saveBoth();
}

void ActivityLedger::count(const ActivityRecord &record)
{
    Stats stats = m_stats;
    stats.totalBytesSaved += record.savedBytes();
    stats.totalImages += 1;
    // Kept in the same value as the totals, so one write stores both and recordRecovered() can
    // rely on them matching.
    stats.lastRecordID = record.id;
    setStats(stats);
}

void ActivityLedger::list(const ActivityRecord &record)
{
    QList<ActivityRecord> activity = m_activity;
    activity.prepend(record);
    // With 50 records listed, the new one makes 51, and remove(50, 1) drops the oldest at the end.
    if (activity.size() > maximumActivityCount)
        activity.remove(maximumActivityCount, activity.size() - maximumActivityCount);
    setActivity(std::move(activity));
}

void ActivityLedger::restored(const ActivityRecord &record)
{
    QList<ActivityRecord> activity = m_activity;
    // Zero removed means the record is not listed, so a repeated call cannot subtract its savings
    // twice.
    if (activity.removeIf([&](const ActivityRecord &listed) { return listed.id == record.id; }) == 0)
        return;
    setActivity(std::move(activity));
    Stats stats = m_stats;
    stats.totalBytesSaved = std::max<qint64>(stats.totalBytesSaved - record.savedBytes(), 0);
    stats.totalImages = std::max<qint64>(stats.totalImages - 1, 0);
    setStats(stats);
    (void)saveBoth();
}

void ActivityLedger::reset()
{
    setStats(Stats {});
    setActivity({});
    (void)saveBoth();
}

QFuture<void> ActivityLedger::saveBoth()
{
    // The totals first: a record in the list on disk is counted in the totals on disk too.
    QList<QFuture<void>> saves {m_statsKeeper.save(), m_activityKeeper.save()};
    // The continuation only turns the list of futures into a plain one; a failed write is reported
    // by the keepers' failureChanged.
    return QtFuture::whenAll(saves.begin(), saves.end()).then([](const QList<QFuture<void>> &) {});
}

// --- whether records last ---

std::optional<ActivityLedger::SaveFailure> ActivityLedger::saveFailure() const
{
    if (const auto &error = m_activityKeeper.failure())
        return SaveFailure {SaveFailure::Store::activity, *error};
    if (const auto &error = m_statsKeeper.failure())
        return SaveFailure {SaveFailure::Store::statistics, *error};
    return std::nullopt;
}

void ActivityLedger::activitySaveFailureChanged()
{
    const bool canKeep = !m_activityKeeper.failure().has_value();
    std::vector<std::shared_ptr<QPromise<void>>> released;
    {
        std::lock_guard lock(m_waitersMutex);
        m_canKeepRecords.store(canKeep);
        if (canKeep)
            released = std::exchange(m_waiters, {});
    }
    // Finished after the lock is released: finish() may run a continuation right here, and one
    // that calls whenRecordsCanBeKept() would lock the same mutex again.
    for (const std::shared_ptr<QPromise<void>> &waiter : released)
        waiter->finish();
    emit saveFailureChanged();
}

QFuture<void> ActivityLedger::whenRecordsCanBeKept()
{
    std::lock_guard lock(m_waitersMutex);
    if (m_canKeepRecords.load())
        return QtFuture::makeReadyFuture();
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    m_waiters.push_back(waiter);
    return waiter->future();
}

void ActivityLedger::setRetryInterval(std::chrono::milliseconds interval)
{
    m_statsKeeper.setRetryInterval(interval);
    m_activityKeeper.setRetryInterval(interval);
}

// --- properties ---

void ActivityLedger::setStats(Stats stats)
{
    if (stats == m_stats)
        return;
    m_stats = stats;
    emit statsChanged();
}

void ActivityLedger::setActivity(QList<ActivityRecord> activity)
{
    if (activity == m_activity)
        return;
    m_activity = std::move(activity);
    emit activityChanged();
}

} // namespace velmora
