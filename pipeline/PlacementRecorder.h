#pragma once

#include "pipeline/OutcomeRecorder.h"

#include <QUuid>

#include <memory>

namespace velmora {

class FileProcessor;

// An OutcomeRecorder that hands every outcome on to another (the application's ledger) and, once
// a compressed outcome's record is on disk, lets the processor's journal forget that placement: a
// crash can no longer lose the record, so the entry has done its work. While records cannot be
// kept, the entry stays until they can be again (or, should the process end first, until the next
// start hands the record over once more - see FileProcessor::recoverNow).
//
// record() may be called from any thread; the other recorder's futures must finish on the thread
// that destroys this object (the ledger's finish on the main thread). `recorder` and `processor`
// must outlive it; what finishes after it is gone forgets nothing.
class PlacementRecorder : public OutcomeRecorder
{
public:
    PlacementRecorder(OutcomeRecorder &recorder, FileProcessor &processor);

    QFuture<void> record(ProcessingOutcome outcome) override;
    bool canKeepRecords() const override { return m_recorder.canKeepRecords(); }
    QFuture<void> whenRecordsCanBeKept() override { return m_recorder.whenRecordsCanBeKept(); }

    // The same for a record stored another way (a recovered one): `stored` finishes once its save
    // has ended, on the thread that destroys this object.
    void forgetWhenStored(const QFuture<void> &stored, const QUuid &recordID);

private:
    struct Link
    {
        OutcomeRecorder &recorder;
        FileProcessor &processor;
    };
    static void stored(const std::weak_ptr<Link> &link, const QUuid &recordID);

    OutcomeRecorder &m_recorder;
    // Held by this object alone; the continuations waiting for records hold it weakly.
    std::shared_ptr<Link> m_link;
};

} // namespace velmora
