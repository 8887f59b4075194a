#pragma once

#include "app/Notice.h"
#include "core/FolderRule.h"
#include "core/ProcessingOutcome.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace velmora {

class OutcomeRecorder;
class FileProcessor;

// Quick Drop: images dropped on the tray icon or the popover's drop strip, or picked in an open
// panel, compressed one after another with the Quick Drop rule by the processor the watched
// folders share, each compressed file recorded in the ledger as a watched folder's is, and each
// batch ending with one summary notice.
//
// Main thread only. Every start() is a batch of its own; batches that overlap have their files
// processed one at a time in the order the processor receives them, and each posts its own
// summary. A file is handed to the processor only once the one before it has ended and been
// recorded, through the event loop, so a long batch never blocks the interface.
class QuickDrop : public QObject
{
    Q_OBJECT

public:
    QuickDrop(FileProcessor &processor, OutcomeRecorder &ledger, QObject *parent = nullptr);
    ~QuickDrop() override;

    // The local files among `urls` whose extension names a supported format, in their order, as
    // the system's bytes: taken from the URL's percent-encoded form, so that a name that is no
    // UTF-8 names its own file.
    static std::vector<std::string> imagePaths(const QList<QUrl> &urls);

    // Compresses `paths` with `rule`. Compressed files are recorded in the ledger; skipped and
    // failed ones are only counted (a file whose replacement could not be recorded counts as
    // failed). The future finishes once finished() has announced the batch's summary.
    QFuture<void> start(std::vector<std::string> paths, FolderRule rule);
    // Whether any batch is running.
    bool isRunning() const { return m_runningBatches > 0; }
    // On the way out: every batch ends after the file it is on; the rest stay untouched.
    void stopAfterCurrentFiles() { m_stopping = true; }

signals:
    void isRunningChanged();
    // "Compressed 2 images · 1 already optimal · 1 failed": the pieces whose count is above 0; a
    // warning when a file failed, else an info.
    void finished(const velmora::Notice &summary);

private:
    struct Batch;

    void compressNext(const std::shared_ptr<Batch> &batch);
    void finish(const std::shared_ptr<Batch> &batch);

    FileProcessor &m_processor;
    OutcomeRecorder &m_ledger;
    int m_runningBatches = 0;
    bool m_stopping = false;
};

} // namespace velmora
