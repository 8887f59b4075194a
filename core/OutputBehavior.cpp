/*
 * Maps each output behaviour to its stored name and its label through one table, and finds a
 * behaviour again from the stored name.
 */
#include "core/OutputBehavior.h"

namespace velmora {

namespace {

struct BehaviorInfo
{
    std::string_view raw;
    std::string_view displayName;
};

// Rows are indexed by the enum value, so both must keep the same order.
constexpr std::array<BehaviorInfo, 3> kBehaviors{{
    {"replaceOriginal", "Replace original (move original to Trash)"},
    {"subfolder", "Save to subfolder (/velmed)"},
    {"suffix", "Save alongside with suffix (-min)"},
}};

const BehaviorInfo &info(OutputBehavior b) { return kBehaviors[static_cast<std::size_t>(b)]; }

} // namespace

std::optional<OutputBehavior> OutputBehavior::fromRawValue(std::string_view raw)
{
    for (OutputBehavior b : allCases()) {
        // The comparison is exact: "Suffix" matches no row and gives std::nullopt.
        if (info(b).raw == raw)
            return b;
    }
    return std::nullopt;
}

std::string_view OutputBehavior::rawValue() const { return info(*this).raw; }
std::string_view OutputBehavior::displayName() const { return info(*this).displayName; }

} // namespace velmora
