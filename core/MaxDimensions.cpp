/*
 * Describes each size option in one table and turns an option into a scale factor for a given
 * width.
 */
#include "core/MaxDimensions.h"

namespace velmora {

namespace {

struct LimitInfo
{
    std::string_view raw;
    std::string_view displayName;
    std::int64_t maxWidth; // 0: no width limit
};

// The enum value is the index, so the rows must follow the order of MaxDimensions::Value.
constexpr std::array<LimitInfo, 5> kLimits{{
    {"original", "Original", 0},
    {"halfScale", "50% Scale (ideal for HiDPI 2x screenshots)", 0},
    {"width2560", "Max Width 2560 px", 2560},
    {"width1920", "Max Width 1920 px", 1920},
    {"width1280", "Max Width 1280 px", 1280},
}};

const LimitInfo &info(MaxDimensions d) { return kLimits[static_cast<std::size_t>(d)]; }

} // namespace

std::optional<MaxDimensions> MaxDimensions::fromRawValue(std::string_view raw)
{
    for (MaxDimensions d : allCases()) {
        if (info(d).raw == raw)
            return d;
    }
    return std::nullopt;
}

std::string_view MaxDimensions::rawValue() const { return info(*this).raw; }
std::string_view MaxDimensions::displayName() const { return info(*this).displayName; }

double MaxDimensions::scale(std::int64_t forWidth) const
{
    // Tested first because its table row has no width limit and would end in 1.0.
    if (m_value == halfScale)
        return 0.5;
    const std::int64_t limit = info(*this).maxWidth;
    // With a limit of 1920, width 3840 gives 0.5 while 1600 stays at 1.0. A zero width never
    // reaches the division.
    if (limit > 0 && forWidth > limit)
        return static_cast<double>(limit) / static_cast<double>(forWidth);
    return 1.0;
}

} // namespace velmora
