/*
 * Passes outcomes to the wrapped recorder and has the processor forget a placement once its
 * record's save has ended and records can be kept. The path runs from record() through
 * forgetWhenStored() to stored(), which may wait once more.
 */
#include "pipeline/PlacementRecorder.h"

#include "pipeline/FileProcessor.h"

namespace velmora {

PlacementRecorder::PlacementRecorder(OutcomeRecorder &recorder, FileProcessor &processor)
    : m_recorder(recorder)
    , m_link(std::make_shared<Link>(Link {recorder, processor}))
{ }

QFuture<void> PlacementRecorder::record(ProcessingOutcome outcome)
{
    const ProcessingOutcome::Compressed *compressed = outcome.compressed();
    // Read before the outcome is moved away. A null id means there is no placement to forget.
    const QUuid id = compressed ? compressed->record.id : QUuid();
    QFuture<void> recorded = m_recorder.record(std::move(outcome));
    if (!id.isNull())
        forgetWhenStored(recorded, id);
    return recorded;
}

void PlacementRecorder::forgetWhenStored(const QFuture<void> &stored, const QUuid &recordID)
{
    // then() invalidates the future it is called on, so a copy is used. If the save is cancelled
    // or throws, the continuation is skipped and the entry stays.
    QFuture<void>(stored).then([link = std::weak_ptr<Link>(m_link), recordID] {
        PlacementRecorder::stored(link, recordID);
    });
}

// The record's save has ended: it went to disk, unless records cannot be kept right now.
void PlacementRecorder::stored(const std::weak_ptr<Link> &weak, const QUuid &recordID)
{
    const std::shared_ptr<Link> link = weak.lock();
    if (!link)
        return;
    if (link->recorder.canKeepRecords()) {
        link->processor.forgetPlacement(recordID);
        return;
    }
    link->recorder.whenRecordsCanBeKept().then([weak, recordID] {
        if (const std::shared_ptr<Link> again = weak.lock())
            again->processor.forgetPlacement(recordID);
    });
}

} // namespace velmora
