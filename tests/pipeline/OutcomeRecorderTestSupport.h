#pragma once

#include "pipeline/OutcomeRecorder.h"

#include <QFuture>

#include <atomic>
#include <functional>
#include <utility>

namespace velmora::test {

// An OutcomeRecorder over a function, for tests: every outcome goes to the function, on the
// pipeline's thread. Records last unless a test says otherwise.
class FunctionRecorder : public OutcomeRecorder
{
public:
    using Record = std::function<QFuture<void>(ProcessingOutcome)>;

    explicit FunctionRecorder(Record record)
        : m_record(std::move(record))
    { }

    QFuture<void> record(ProcessingOutcome outcome) override { return m_record(std::move(outcome)); }
    bool canKeepRecords() const override { return m_canKeepRecords.load(); }
    QFuture<void> whenRecordsCanBeKept() override { return QtFuture::makeReadyFuture(); }

    void setCanKeepRecords(bool canKeep) { m_canKeepRecords.store(canKeep); }

private:
    const Record m_record;
    std::atomic<bool> m_canKeepRecords {true};
};

} // namespace velmora::test
