#include "app/QuickDrop.h"

#include "core/ImageFormat.h"
#include "pipeline/FileProcessor.h"
#include "platform/fs/PathNames.h"

#include <QMetaObject>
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

QuickDrop::QuickDrop(FileProcessor &processor, Record record, QObject *parent)
    : QObject(parent)
    , m_processor(processor)
    , m_record(std::move(record))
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
    m_processor.process(path, batch->rule)
        .then(this, [this, batch](const QFuture<ProcessingOutcome> &future) {
            std::optional<ProcessingOutcome> outcome;
            try {
                if (!future.isCanceled() && future.resultCount() > 0)
                    outcome = future.result();
            } catch (...) { // out of memory outside the engine
            }
            if (!outcome || outcome->failed()) {
                ++batch->failed;
            } else if (outcome->skipped()) {
                ++batch->skipped;
            } else {
                ++batch->compressed;
                m_record(*outcome);
            }
            // Through the event loop: a file that is done before its continuation is attached runs
            // it at once, and a long batch of such files must not nest one call per file.
            QMetaObject::invokeMethod(
                this, [this, batch] { compressNext(batch); }, Qt::QueuedConnection);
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
