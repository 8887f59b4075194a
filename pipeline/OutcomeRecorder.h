#pragma once

#include "core/ProcessingOutcome.h"

#include <QFuture>

namespace velmora {

// Where the outcomes of processed files are recorded: the application's activity ledger (or a
// stand-in in tests). The watch pipeline hands it every compressed and failed outcome and waits
// for the record before its next file, so records, clipboard copies and notifications follow the
// placements in their order. The file processor asks it whether a record would last before it
// replaces an original: an original in the Trash without a record can't be put back from Velmora.
//
// Every call may come from any thread.
class OutcomeRecorder
{
public:
    virtual ~OutcomeRecorder() = default;

    // Records one outcome on the recorder's own thread. The future finishes once it is recorded
    // and written to disk, or once writing it failed (the recorder then says so and keeps
    // trying), so that canKeepRecords() answers for the next file.
    virtual QFuture<void> record(ProcessingOutcome outcome) = 0;
    // Whether a record made now would be kept on disk: false while the activity list cannot be
    // saved.
    virtual bool canKeepRecords() const = 0;
    // Finishes once canKeepRecords() is true again (at once when it is true now); cancelled when
    // the recorder goes away first.
    virtual QFuture<void> whenRecordsCanBeKept() = 0;
};

} // namespace velmora
