#include "app/QuickDrop.h"

#include "pipeline/OutcomeRecorder.h"
#include "core/ImageFormat.h"
#include "pipeline/FileProcessor.h"
#include "platform/fs/PathNames.h"

#include <QFutureWatcher>
#include <QPromise>

#include <optional>

namespace velmora {

namespace {

// Whether the file name's extension (after the last dot; a leading dot starts a hidden name, not
// an extension) names one of the supported formats. A path ending in "/" names a folder.
bool hasImageExtension(const std::string &path)
{
    if (path.ends_with('/'))
        return false;
    return ImageFormat::fromPathExtension(fs::PathNames::extension(fs::PathNames::lastComponent(path)))
        .has_value();
}

// Calls `then(future)` on `context`'s thread once `future` has finished, cancelled or not; never
// once `context` is gone (the watcher goes with it), so a batch may end with the application.
template<class T, class Then>
void whenFinished(const QFuture<T> &future, QObject *context, Then then)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then(watcher->future());
    });
    watcher->setFuture(future);
}

} // namespace

// One batch: its files, the rule it was started with, and its counters.
struct QuickDrop::Batch
{
    std::vector<std::string> paths;
    FolderRule rule;
    std::size_t next = 0;
    int compressed = 0;
    int skipped = 0;
    int failed = 0;
    QPromise<void> done;
};

QuickDrop::QuickDrop(FileProcessor &processor, OutcomeRecorder &ledger, QObject *parent)
    : QObject(parent)
    , m_processor(processor)
    , m_ledger(ledger)
{ }

QuickDrop::~QuickDrop() = default;

std::vector<std::string> QuickDrop::imagePaths(const QList<QUrl> &urls)
{
    std::vector<std::string> paths;
    for (const QUrl &url : urls) {
        // Only local files: the path of any other URL names nothing on this machine.
        if (!url.isLocalFile())
            continue;
        std::string path = fs::PathNames::localFilePath(url);
        if (hasImageExtension(path))
            paths.push_back(std::move(path));
    }
    return paths;
}

QFuture<void> QuickDrop::start(std::vector<std::string> paths, FolderRule rule)
{
    auto batch = std::make_shared<Batch>();
    batch->paths = std::move(paths);
    batch->rule = std::move(rule);
    batch->done.start();
    QFuture<void> done = batch->done.future();
    if (m_runningBatches++ == 0)
        emit isRunningChanged();
    compressNext(batch);
    return done;
}

void QuickDrop::compressNext(const std::shared_ptr<Batch> &batch)
{
    if (batch->next == batch->paths.size() || m_stopping)
        return finish(batch);
    const std::string path = batch->paths.at(batch->next++);
    whenFinished(m_processor.process(path, batch->rule), this,
        [this, batch](const QFuture<ProcessingOutcome> &future) {
            std::optional<ProcessingOutcome> outcome;
            try {
                if (!future.isCanceled() && future.resultCount() > 0)
                    outcome = future.result();
            } catch (...) { // out of memory outside the engine
            }
            QFuture<void> recorded = QtFuture::makeReadyFuture();
            // A file left alone because its replacement could not be recorded was not compressed:
            // the standing notice says why.
            if (!outcome || outcome->failed()
                || (outcome->skipped() && outcome->skipped()->reason == SkipReason::cannotRecord)) {
                ++batch->failed;
            } else if (outcome->skipped()) {
                ++batch->skipped;
            } else {
                ++batch->compressed;
                recorded = m_ledger.record(*outcome);
            }
            // Through the event loop (the watcher's signal is queued even for a finished future), so a
            // long batch of files that end at once never nests one call per file.
            whenFinished(recorded, this, [this, batch](const QFuture<void> &) { compressNext(batch); });
        });
}

void QuickDrop::finish(const std::shared_ptr<Batch> &batch)
{
    // The indicator stays on while another batch still runs.
    if (--m_runningBatches == 0)
        emit isRunningChanged();

    QStringList pieces;
    if (batch->compressed > 0) {
        pieces.append(QStringLiteral("Compressed ") + QString::number(batch->compressed)
            + (batch->compressed == 1 ? QStringLiteral(" image") : QStringLiteral(" images")));
    }
    if (batch->skipped > 0)
        pieces.append(QString::number(batch->skipped) + QStringLiteral(" already optimal"));
    if (batch->failed > 0)
        pieces.append(QString::number(batch->failed) + QStringLiteral(" failed"));
    const QString summary = pieces.join(QStringLiteral(" \u00B7 "));
    emit finished(batch->failed > 0 ? Notice::warning(summary) : Notice::info(summary));
    batch->done.finish();
}

} // namespace velmora
