#pragma once

#include "app/StoreKeeper.h"
#include "core/ActivityRecord.h"
#include "core/JSONStore.h"
#include "core/ProcessingOutcome.h"
#include "core/Stats.h"
#include "pipeline/OutcomeRecorder.h"
#include "platform/fs/FileSystem.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace velmora {

// The record of what Velmora did: the lifetime statistics and the recent activity, with the two
// stores that keep them (stats.json, activity.json). Every outcome of the watched folders and of
// Quick Drop comes here through record(), on this object's thread, whatever thread it was called
// from: a compressed file goes into the totals and to the front of the list (at most 50 records,
// newest first), both saved, and is copied to the clipboard and announced when its rule asks for
// it; a failed file is only passed on (recorded()), for the notice.
//
// A store that cannot be saved keeps its value in memory and is saved again until it can be
// (StoreKeeper); saveFailure() says which and why. While the activity list cannot be saved,
// canKeepRecords() is false: a replaced original whose record is lost could not be put back from
// Velmora, so the file processor leaves such originals alone until it is true again.
//
// Lives on the main thread; record(), canKeepRecords() and whenRecordsCanBeKept() may be called
// from any thread. Properties notify only on real changes.
class ActivityLedger : public QObject, public OutcomeRecorder
{
    Q_OBJECT
    Q_PROPERTY(velmora::Stats stats READ stats NOTIFY statsChanged FINAL)
    Q_PROPERTY(QList<velmora::ActivityRecord> activity READ activity NOTIFY activityChanged FINAL)

public:
    // At most this many records are kept in the activity list.
    static constexpr qsizetype maximumActivityCount = 50;

    // A store that cannot be saved now, and why.
    struct SaveFailure
    {
        enum class Store { activity, statistics };
        Store store;
        std::error_code error;
        friend bool operator==(const SaveFailure &, const SaveFailure &) = default;
    };

    // Loads both stores from `dataDirectory` (stored values, or zero totals and an empty list);
    // nothing is written. The stores work through `fileSystem`.
    ActivityLedger(const QString &dataDirectory, fs::FileSystem &fileSystem, QObject *parent = nullptr);
    // Waits until every value saved so far is on disk (or its save failed).
    ~ActivityLedger() override;

    const Stats &stats() const { return m_stats; }
    // Newest first.
    const QList<ActivityRecord> &activity() const { return m_activity; }

    // OutcomeRecorder. A skipped outcome changes nothing and is not passed on.
    QFuture<void> record(ProcessingOutcome outcome) override;
    bool canKeepRecords() const override { return m_canKeepRecords.load(); }
    QFuture<void> whenRecordsCanBeKept() override;

    // A result in place whose record may be missing, handed over by the processor's recovery
    // after a crash: recorded like a compressed outcome, without clipboard or notification, where
    // it is missing - not at all when the list has it, in the list alone when the totals count it
    // already (the crash came between the writes of the two stores, which are written totals
    // first). The future finishes once the record is on disk, as record()'s does.
    QFuture<void> recordRecovered(const ActivityRecord &record);
    // A result was undone: its record leaves the list and its savings leave the totals (never
    // below 0), both saved. A record no longer listed (the statistics were reset meanwhile) has
    // left the totals already and changes nothing.
    void restored(const ActivityRecord &record);
    // Zero totals and an empty list, both saved.
    void reset();

    // The activity list if it cannot be saved now, else the statistics if they cannot; none
    // while both can.
    std::optional<SaveFailure> saveFailure() const;
    // How long a store that failed waits before it is saved again (for tests).
    void setRetryInterval(std::chrono::milliseconds interval);

signals:
    void statsChanged();
    void activityChanged();
    // A compressed or failed outcome was recorded (the totals and the list show it by now).
    void recorded(const velmora::ProcessingOutcome &outcome);
    void saveFailureChanged();

private:
    QFuture<void> recordHere(const ProcessingOutcome &outcome);
    // Into the totals (and lastRecordID); to the front of the list.
    void count(const ActivityRecord &record);
    void list(const ActivityRecord &record);
    void setStats(Stats stats);
    void setActivity(QList<ActivityRecord> activity);
    // Saves both stores; finishes once both writes have ended.
    QFuture<void> saveBoth();
    void activitySaveFailureChanged();

    JSONStore<Stats> m_statsStore;
    JSONStore<QList<ActivityRecord>> m_activityStore;
    Stats m_stats;
    QList<ActivityRecord> m_activity;
    StoreKeeper m_statsKeeper;
    StoreKeeper m_activityKeeper;

    std::atomic<bool> m_canKeepRecords {true};
    // Guards the waiters and the moment m_canKeepRecords turns true, so that nobody waits for a
    // change that has just happened.
    std::mutex m_waitersMutex;
    std::vector<std::shared_ptr<QPromise<void>>> m_waiters;
};

} // namespace velmora
