#pragma once

#include "app/ActivityLedger.h"
#include "app/Notice.h"
#include "app/StoreKeeper.h"
#include "core/ActivityRecord.h"
#include "core/AppConfig.h"
#include "core/FolderRule.h"
#include "core/JSONStore.h"
#include "core/ProcessingOutcome.h"
#include "core/Stats.h"
#include "pipeline/FileProcessor.h"
#include "pipeline/PlacementRecorder.h"
#include "pipeline/Timing.h"
#include "pipeline/WatchStatus.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class ContinuousClockTimer;
class QuickDrop;
class WatchPipeline;

namespace fs {
class FileSystem;
}

// The application's one observable state: the configuration with its store, the activity ledger
// (lifetime statistics and recent activity, with their stores), the file processor and, once
// started, the watch pipeline; the rules, the pause and the notice. Every view and shell component
// reads state here and changes it through the operations below; every change of a stored value is
// saved at once. The files are written on the stores' own thread (StoreWriter), newest value last,
// so the GUI thread never waits for a disk; flush() and the destructor wait until they are written.
//
// Outcomes travel one way: the processor's result reaches the pipeline (or Quick Drop), which
// hands it to the ledger's record(); the ledger records it on this thread and tells this object
// (recorded()), which keeps the notice. The pipeline waits for the record before its next file.
//
// Main thread only. The pipeline and the processor work on their own threads; their results come
// back through continuations on this object's thread, so nothing here is ever touched elsewhere and
// the GUI thread never waits for file or image work.
//
// A store that cannot be saved says so at once in the notice, with the reason, and keeps saying so
// while it lasts: its warning stands before any other notice until the store can be saved again
// (StoreKeeper retries by itself). Dismissing it hides it until another result goes unsaved or the
// reason changes.
//
// Properties notify only on a real change: assigning a value equal to the current one is silent.
// For QML the unavailable rule ids are upper-case strings, and the notice is a Notice or null.
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velmora::AppConfig config READ config NOTIFY configChanged FINAL)
    Q_PROPERTY(velmora::Stats stats READ stats NOTIFY statsChanged FINAL)
    Q_PROPERTY(QList<velmora::ActivityRecord> activity READ activity NOTIFY activityChanged FINAL)
    Q_PROPERTY(
        QStringList unavailableRuleIDs READ unavailableRuleIDStrings NOTIFY unavailableRuleIDsChanged FINAL)
    Q_PROPERTY(QVariant notice READ noticeVariant NOTIFY noticeChanged FINAL)
    Q_PROPERTY(bool isCompressingDrop READ isCompressingDrop NOTIFY isCompressingDropChanged FINAL)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged FINAL)

public:
    // The pipeline's timing in the application.
    static constexpr Timing pipelineTiming {.debounce = std::chrono::milliseconds(500),
        .stabilityInterval = std::chrono::milliseconds(250),
        .stabilityTimeout = std::chrono::seconds(120)};

    struct Options
    {
        // Where config.json, stats.json and activity.json live.
        QString dataDirectory {};
        // The timing of the pipeline that start() creates.
        Timing timing = pipelineTiming;
        // The file system the stores, the processor and the pipeline work through (the real one
        // when null).
        fs::FileSystem *fileSystem = nullptr;
        // How the processor moves originals to the Trash (the file system's Trash when empty).
        FileProcessor::TrashOperation trash {};
        // The wall clock (QDateTime::currentDateTime when empty).
        std::function<QDateTime()> now {};
        // How long a store that failed to save waits before it is saved again.
        std::chrono::milliseconds storeRetryInterval = StoreKeeper::retryInterval;
    };

    // The process-wide instance, created on first use with the stores in
    // AppDirectories::dataDirectory(). Owned by the QCoreApplication.
    static AppState &shared();

    // Creates the stores, the ledger and the processor and loads the stored values; a store that
    // yields nothing gives the defaults (no rules, the Quick Drop rule, not onboarded, not paused;
    // zero totals; no activity). Nothing is written - but what a crash left is put right: the
    // processor, before anything else, finishes or rolls back the placements that were underway
    // (its journal is "placements" in the data directory), and every result it finds in place
    // without its record is recorded (recordRecovered); the stores' temporary files are deleted.
    explicit AppState(Options options, QObject *parent = nullptr);
    // Stops the pipeline; the file being processed, if any, is finished first. Then waits until
    // every value saved so far is on disk.
    ~AppState() override;

    const AppConfig &config() const { return m_config; }
    // The ledger's, for the views.
    const Stats &stats() const { return m_ledger->stats(); }
    // Newest first.
    const QList<ActivityRecord> &activity() const { return m_ledger->activity(); }
    // Enabled rules whose folder could not be watched at the last rule application.
    const QSet<QUuid> &unavailableRuleIDs() const { return m_unavailableRuleIDs; }
    // The notice shown: a store's warning while one cannot be saved, else the latest notice.
    const std::optional<Notice> &notice() const { return m_shownNotice; }
    // True while a Quick Drop batch runs.
    bool isCompressingDrop() const;

    // Creates the pipeline, ends a timed pause that ran out while the application was not running
    // (saving the configuration once), schedules the end of a pending one and hands the rules to
    // the pipeline. Once; later calls do nothing.
    Q_INVOKABLE void start();

    // A result in place whose record may be missing, as the processor's recovery hands it over:
    // recorded where it is missing (ActivityLedger::recordRecovered), and its journal entry goes
    // once the record is on disk.
    void recordRecovered(const ActivityRecord &record);
    // What the pipeline watches: the rules whose folder is not watched become unavailableRuleIDs,
    // and folders left out at the inotify watch limit a warning that says how to raise it (gone
    // again once everything is watched).
    void watchStatusChanged(const WatchStatus &status);

    // The enabled rules, in stored order.
    Q_INVOKABLE QList<velmora::FolderRule> activeRules() const;
    // Whether the stored rule with this rule's id is enabled.
    Q_INVOKABLE bool isActive(const velmora::FolderRule &rule) const;
    std::optional<FolderRule> rule(const QUuid &id) const;

    // Appends the rule unless a stored rule has exactly the same path string; then saves and
    // re-applies the rules.
    Q_INVOKABLE void addRule(const velmora::FolderRule &rule);
    // Replaces the stored rule with the same id; nothing when there is none or it is identical.
    Q_INVOKABLE void updateRule(const velmora::FolderRule &rule);
    // Removes every rule with this id; saves and re-applies the rules even when none matched.
    Q_INVOKABLE void removeRule(const QUuid &id);
    // Replaces the Quick Drop rule unless it is equal; saves. The Quick Drop rule is never watched.
    Q_INVOKABLE void updateQuickDrop(const velmora::FolderRule &rule);
    // Appends the rules whose path is not stored yet, marks onboarding complete, saves once and
    // re-applies the rules.
    Q_INVOKABLE void completeOnboarding(const QList<velmora::FolderRule> &rules);
    // Hands the pipeline the rules to watch (none while paused) and assigns the rules it cannot
    // watch to unavailableRuleIDs when it answers; returns at once. Each call gets its own answer,
    // assigned in the order the answers arrive; one that arrives after a later call's answer was
    // assigned is dropped as stale. Nothing before start(). The future finishes once the answer is
    // assigned (or dropped).
    QFuture<void> applyRules();

    // Pauses watching, until the given time or (none) until resume(); saves, schedules the end of
    // the pause and re-applies the rules, which stops every watcher. Files that arrive while
    // paused are not picked up later.
    void pause(std::optional<QDateTime> until);
    Q_INVOKABLE void pause() { pause(std::nullopt); }
    // Pauses until an hour from now.
    Q_INVOKABLE void pauseForOneHour();
    // Pauses until the start of tomorrow in local time: normally midnight, or the first moment of
    // the day where a daylight-saving change skips midnight.
    Q_INVOKABLE void pauseUntilTomorrow();
    // Ends the pause; saves, cancels a pending automatic resume and re-applies the rules.
    Q_INVOKABLE void resume();
    // Cancels the pending automatic resume and, for a timed pause, starts a new one. Its wait runs
    // on CLOCK_BOOTTIME, so a pause ends on time even when the machine slept through its end.
    void scheduleResume();
    // Whether an automatic resume is pending.
    bool isResumeScheduled() const;

    // "Paused", "Paused until <short local time>", "No folders watched", "Watching 1 folder",
    // "Watching N folders".
    QString statusText() const;
    Q_INVOKABLE void dismissNotice();
    // Shows a message of the shell's own in the notice banner (the desktop has no system tray).
    void postNotice(Notice notice) { setNotice(std::move(notice)); }

    // Quick Drop: compresses the dropped local files whose extension names a supported format,
    // one after another, with the Quick Drop rule as it is now, and ends with one summary notice
    // ("Compressed 2 images · 1 already optimal · 1 failed"; a warning when anything failed).
    // Without any such file only the info notice "Drop PNG, JPEG, WebP, HEIC or TIFF images." is
    // set. Returns at once; every call is its own batch, and the future finishes once its summary
    // is set. isCompressingDrop is true while any batch runs.
    Q_INVOKABLE QFuture<void> compressDropped(const QList<QUrl> &urls);
    // Undoes one past result. On success the record leaves the activity list and its savings
    // leave the totals (never below 0), both saved; on failure a warning notice tells why and the
    // record stays, so the user can try again. A second call for a record whose restore is still
    // running does nothing. The future finishes once the result is recorded.
    Q_INVOKABLE QFuture<void> restore(const velmora::ActivityRecord &record);
    // Zero totals and an empty activity list, both saved; the configuration is left alone.
    Q_INVOKABLE void resetStatistics();

    // The way out of the application. Watching stops for good, Quick Drop batches stop after the
    // file they are on, and the future finishes once every file being processed at this moment is
    // placed and recorded (activity list and statistics saved) and every restore underway is
    // recorded: no result leaves the application unrecorded, so its original can still be put back.
    QFuture<void> prepareToQuit();
    bool isQuitting() const { return m_isQuitting; }

    // Returns once every value saved so far is on disk (or its save failed). The shared instance
    // does it when the application is about to quit.
    void flush();

    // Where every outcome is recorded: a compressed file goes into the totals and to the front of
    // the activity list, and clears a standing warning; a failure becomes the warning notice.
    ActivityLedger &ledger() { return *m_ledger; }
    // The processor shared by the pipeline and Quick Drop.
    FileProcessor &processor() { return *m_processor; }
    // None before start().
    WatchPipeline *pipeline() const { return m_pipeline.get(); }

    // The property forms for QML.
    QStringList unavailableRuleIDStrings() const;
    QVariant noticeVariant() const;

signals:
    void configChanged();
    void statsChanged();
    void activityChanged();
    void unavailableRuleIDsChanged();
    void noticeChanged();
    void isCompressingDropChanged();
    void statusTextChanged();

private:
    QDateTime now() const;
    fs::FileSystem &fileSystem() const;
    // Not paused any more, saved.
    void clearPause();

    // What a recorded outcome does to the notice.
    void recorded(const ProcessingOutcome &outcome);

    void setConfig(AppConfig config);
    void setUnavailableRuleIDs(QSet<QUuid> ids);
    void setNotice(std::optional<Notice> notice);
    // The warning of the store that cannot be saved, if any.
    void updateStoreWarning();
    void updateShownNotice();
    void updateStatusText();

    void saveConfig();

    // Remembers work that may still record a result until it is finished.
    QFuture<void> keepUnderway(QFuture<void> future);

    const Options m_options;
    JSONStore<AppConfig> m_configStore;
    AppConfig m_config;
    StoreKeeper m_configKeeper;
    QSet<QUuid> m_unavailableRuleIDs;
    std::optional<Notice> m_notice;
    std::optional<Notice> m_storeWarning;
    bool m_isStoreWarningDismissed = false;
    std::optional<Notice> m_shownNotice;
    // The watch-limit warning last posted, so that it can go when the limit no longer bites.
    std::optional<Notice> m_watchLimitNotice;
    QString m_statusText;

    // The last rule application asked for, and the last whose answer was assigned.
    quint64 m_rulesRequested = 0;
    quint64 m_rulesAnswered = 0;
    // Records whose restore is underway.
    QSet<QUuid> m_restoring;
    ContinuousClockTimer *m_resumeTimer = nullptr;
    // Quick Drop batches and restores that may still record a result, for prepareToQuit().
    QList<QFuture<void>> m_underway;
    bool m_isQuitting = false;

    // Before the processor, which asks it whether records last: destroyed after it.
    std::unique_ptr<ActivityLedger> m_ledger;
    std::unique_ptr<FileProcessor> m_processor;
    // The ledger, for the pipeline and Quick Drop, letting the processor's journal forget each
    // placement once its record is on disk.
    std::unique_ptr<PlacementRecorder> m_recorder;
    // After the processor, which they use: destroyed first.
    std::unique_ptr<QuickDrop> m_quickDrop;
    std::unique_ptr<WatchPipeline> m_pipeline;
};

} // namespace velmora
