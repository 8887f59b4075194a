#pragma once

#include "core/FolderRule.h"
#include "core/ProcessingOutcome.h"
#include "pipeline/OutcomeRecorder.h"
#include "pipeline/WatchPipeline.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What the watch pipeline's tests share: the application object its thread needs, rules for a
// folder, and a record of the outcomes it reports.
namespace velmora::test {

// The pipeline's thread runs a Qt event loop, which needs an application object.
class QtApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "watch_pipeline_tests";
        static char *argv[] = {name, nullptr};
        m_application = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_application.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_application;
};

// A rule for `folder` that lets files of every size through.
inline FolderRule ruleFor(const std::string &folder, FolderRule rule = {})
{
    rule.path = QFile::decodeName(QByteArray::fromStdString(folder));
    rule.minimumFileSizeKB = 0;
    return rule;
}

// The outcomes a pipeline reports, in order; every record lasts.
class OutcomeLog : public OutcomeRecorder
{
public:
    QFuture<void> record(ProcessingOutcome outcome) override
    {
        std::lock_guard lock(m_mutex);
        m_outcomes.push_back(std::move(outcome));
        m_changed.notify_all();
        return QtFuture::makeReadyFuture();
    }
    bool canKeepRecords() const override { return true; }
    QFuture<void> whenRecordsCanBeKept() override { return QtFuture::makeReadyFuture(); }

    // The first `count` outcomes, once they have come; none after `timeout`.
    std::optional<std::vector<ProcessingOutcome>> waitFor(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [&] { return m_outcomes.size() >= count; }))
            return std::nullopt;
        return m_outcomes;
    }
    std::vector<ProcessingOutcome> outcomes() const
    {
        std::lock_guard lock(m_mutex);
        return m_outcomes;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ProcessingOutcome> m_outcomes;
};

} // namespace velmora::test
