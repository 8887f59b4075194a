/*
 * Converts skip reasons to and from text, both directions sharing one table.
 */
#include "core/SkipReason.h"

namespace velmora {

namespace {

// The order must follow SkipReason::Value, which is the index: noGain is 4, the fifth name.
constexpr std::array<std::string_view, 9> kRawValues{
    "alreadyProcessed", "ignoredByPattern", "tooSmall",      "unsupportedFormat", "noGain",
    "multipleFrames",   "unreadable",       "sourceChanged", "cannotRecord",
};

} // namespace

std::optional<SkipReason> SkipReason::fromRawValue(std::string_view raw)
{
    for (SkipReason r : allCases()) {
        if (kRawValues[static_cast<std::size_t>(r)] == raw)
            return r;
    }
    return std::nullopt;
}

std::string_view SkipReason::rawValue() const { return kRawValues[static_cast<std::size_t>(m_value)]; }

} // namespace velmora
