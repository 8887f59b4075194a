#pragma once

#include "core/FolderRule.h"
#include "core/ProcessingOutcome.h"
#include "pipeline/Timing.h"
#include "pipeline/WatchStatus.h"
#include "platform/fs/FileSystem.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QThread;

namespace velmora {

class FileProcessor;
class OutcomeRecorder;

// The main loop for watched folders: one FolderWatcher per enabled rule, and for every file event
// the road to processing:
//   intake     - drops events that cannot concern an image of an active rule (folders, removals,
//                metadata-only changes, hidden and transient files, other extensions, files no
//                rule owns, the "velmed" output folder of the subfolder behaviour);
//   debounce   - per path, waits until events have stopped for `debounce`; every new event
//                restarts the wait with a fresh token;
//   stability  - samples stat() (size, modification time in seconds and nanoseconds, regular
//                file) at once and then every `stabilityInterval` until two samples agree and the
//                size is above 0, for at most `stabilityTimeout`. A file that is still being
//                written is not settled however long it stays quiet: one modified since a writer
//                last closed it is not even sampled, and one found stable is looked at once more
//                - some process still holding it open for writing (a writer that opened it
//                before the folder was watched, a downloader that renamed it into place early),
//                or a hole in it - and set aside. Either way it waits, without a timer, until
//                its writer's next write or close brings another event;
//   processing - settled files are processed strictly one at a time, first in, first out across
//                all folders. Each run re-checks the processed marker and the owning rule, drops
//                skipped outcomes and hands compressed and failed ones to the OutcomeRecorder,
//                waiting until they are recorded before the next file starts. A file that changed
//                while it was processed is such a skip, left unmarked: its new version's events
//                bring it round again. A file left alone because its replacement could not be
//                recorded (cannotRecord) settles and takes its turn again once the recorder can
//                keep records.
//
// Watching follows each rule's folder (see FolderWatcher): a folder that goes away makes its
// rule unavailable at once, and available again when the path names a folder again; a rule that
// does not watch subfolders puts no watch on them; at the user's inotify watch limit the top
// levels are watched and the rest reported. What is watched is told to the watch status handler.
//
// Paths stay the system's bytes from the event to the processor: a file name need not be UTF-8.
//
// A serialized worker: all state lives on the pipeline's own thread (named "velmora.watch"), which
// runs a Qt event loop, so waits are timers and future watchers and the worker stays responsive
// while files settle or are processed. The public calls may come from any thread; they are queued
// in call order behind everything already posted and answer with a QFuture (continue with
// `.then(context, ...)`). Watcher threads only post their batches to the worker. While no events
// arrive no timer runs and no thread wakes up.
//
// Needs a QCoreApplication. The processor and the recorder must outlive the pipeline. The
// destructor stops every watcher, drops pending and queued files, records nothing more and joins
// the thread; it must not run on the pipeline's thread (inside the processing step).
class WatchPipeline
{
public:
    using Timing = velmora::Timing;
    // Receives the watch status on the pipeline's thread, once when it is set and then after
    // every change.
    using OnWatchStatus = std::function<void(WatchStatus)>;
    // The processing step: FileProcessor::process, or a stand-in in tests. Called on the pipeline's
    // thread, at most one call unfinished at any time.
    // The path is the system's bytes, exactly as the watcher reported it.
    using Process = std::function<QFuture<ProcessingOutcome>(std::string path, FolderRule rule)>;

    // The latency of every watcher the pipeline creates.
    static constexpr std::chrono::milliseconds watcherLatency {100};
    // Extensions (lower-cased) of files still being written by a downloader or another program.
    static constexpr std::array<std::string_view, 5> transientExtensions {
        "crdownload", "download", "part", "partial", "tmp"};

    // Starts with no active rules, nothing pending and an empty queue. Every compressed and failed
    // outcome goes to `recorder` (record(), called on the pipeline's thread); the next file starts
    // only when that future has finished (or was cancelled). Folders are resolved, settling files
    // sampled and markers read through `fileSystem`.
    WatchPipeline(FileProcessor &processor, Timing timing, OutcomeRecorder &recorder,
        fs::FileSystem &fileSystem = fs::FileSystem::shared());
    WatchPipeline(Process process, Timing timing, OutcomeRecorder &recorder,
        fs::FileSystem &fileSystem = fs::FileSystem::shared());
    ~WatchPipeline();
    WatchPipeline(const WatchPipeline &) = delete;
    WatchPipeline &operator=(const WatchPipeline &) = delete;

    // Makes the enabled rules with a folder the active set and answers the ids of those whose
    // folder cannot be watched (missing, not a folder, or its watcher failed to start). A rule's
    // folder is "~"-expanded and resolved with realpath(); a rule whose resolved folder is
    // unchanged keeps its running watcher and takes the new settings, a changed folder gets a new
    // watcher, and watchers of rules that are gone are stopped. Files already pending or queued
    // are judged by the rules in force when their turn comes. An empty list stops every watcher.
    // Among rules with the same resolved folder, the first in the list owns its files.
    //
    // A rule whose folder is missing is still waited for: it becomes available (in the watch
    // status) as soon as its folder is there. One that fell short of the watch limit is tried
    // again with every call.
    QFuture<QList<QUuid>> setRules(QList<FolderRule> rules);
    // Sets the watch status handler (none: no status is told).
    QFuture<void> setWatchStatusHandler(OnWatchStatus handler);
    // Stops every watcher and drops all pending files. Files already queued still take their turn,
    // find no rule and end unreported.
    QFuture<void> stop();
    // The way out: stops every watcher, drops pending and queued files, and finishes once the file
    // being processed, if any, is done and its outcome was recorded, so that no result is left
    // unrecorded. At once when no file is underway.
    QFuture<void> stopAndFinish();
    // The number of active rules whose folder is watched now, counted after every call queued
    // before this one.
    QFuture<int> watchedFolderCount() const;

private:
    class Worker;
    class Inbox;

    template<class T, class Body>
    QFuture<T> call(Body body) const;

    std::shared_ptr<Inbox> m_inbox;
    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr; // lives on m_thread; deleted there
};

} // namespace velmora
