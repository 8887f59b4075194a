#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// Why the file processor left a file alone. Never stored.
class SkipReason
{
public:
    enum Value : std::uint8_t {
        alreadyProcessed,  // carries the processed marker
        ignoredByPattern,  // the name matches one of the rule's ignore patterns
        tooSmall,          // below the rule's minimum size
        unsupportedFormat, // no format of the rule, or the engine refuses the content
        noGain,            // the result is 95 % of the original or larger
        multipleFrames,    // animation, sequence or multi-page file
        unreadable,        // the file, its attributes or the image cannot be read, or the name is
                           // no regular file (a symbolic link is never followed)
        sourceChanged,     // saved again or replaced while it was compressed: the result was dropped
                           // and the file waits for its next event
        cannotRecord,      // its rule replaces the original, and the activity list cannot be saved
                           // now: left unmarked, to be tried again once it can
    };

    constexpr SkipReason(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<SkipReason, 9> allCases()
    {
        return {alreadyProcessed, ignoredByPattern, tooSmall, unsupportedFormat, noGain, multipleFrames,
            unreadable, sourceChanged, cannotRecord};
    }
    static std::optional<SkipReason> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;

private:
    Value m_value;
};

} // namespace velmora
