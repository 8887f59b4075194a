#pragma once

#include "core/ActivityRecord.h"
#include "core/FolderRule.h"
#include "core/SkipReason.h"

#include <QString>

#include <string>
#include <variant>

namespace velmora {

// The single result of processing one file: compressed, skipped or failed.
class ProcessingOutcome
{
public:
    // A smaller file was written and placed.
    struct Compressed
    {
        ActivityRecord record;
        FolderRule rule; // the rule that was applied
        friend bool operator==(const Compressed &, const Compressed &) = default;
    };
    // Nothing was written.
    // Paths are the system's bytes, as in ActivityRecord.
    struct Skipped
    {
        std::string path;
        SkipReason reason;
        friend bool operator==(const Skipped &, const Skipped &) = default;
    };
    // Compression or placement went wrong; message is for the user.
    struct Failed
    {
        std::string path;
        QString message;
        friend bool operator==(const Failed &, const Failed &) = default;
    };
    using Value = std::variant<Compressed, Skipped, Failed>;

    // Implicit, so a case converts where an outcome is expected: `return ProcessingOutcome::Skipped{...};`
    ProcessingOutcome(Compressed compressed) : m_value(std::move(compressed)) {}
    ProcessingOutcome(Skipped skipped) : m_value(std::move(skipped)) {}
    ProcessingOutcome(Failed failed) : m_value(std::move(failed)) {}

    // The case's values, or nullptr for the other cases.
    const Compressed *compressed() const { return std::get_if<Compressed>(&m_value); }
    const Skipped *skipped() const { return std::get_if<Skipped>(&m_value); }
    const Failed *failed() const { return std::get_if<Failed>(&m_value); }

    // The input file: the record's originalPath for a compressed outcome.
    const std::string &path() const;

    // For std::visit.
    const Value &value() const { return m_value; }

    friend bool operator==(const ProcessingOutcome &, const ProcessingOutcome &) = default;

private:
    Value m_value;
};

} // namespace velmora
