/*
 * Keeps the fixed facts about each preset in one table, from which the accessors answer. Going
 * from preset to facts is an index by enum value; going from a raw name to a preset is a search
 * through the same rows.
 */
#include "core/CompressionPreset.h"

namespace velmora {

namespace {

struct PresetInfo
{
    std::string_view raw;
    std::string_view displayName;
    std::string_view detail;
    double quality;
};

// The rows must stand in the order of the Value enumerators: aggressive is 1 and so reads row 1,
// quality 0.65. Swapped rows would still compile.
constexpr std::array<PresetInfo, 3> kPresets{{
    {"balanced", "Balanced (Recommended)", "About 80% quality, best size to clarity ratio", 0.8},
    {"aggressive", "Aggressive", "About 65% quality, maximum savings", 0.65},
    {"highQuality", "High Quality", "About 90% quality, near-lossless", 0.9},
}};

const PresetInfo &info(CompressionPreset p) { return kPresets[static_cast<std::size_t>(p)]; }

} // namespace

std::optional<CompressionPreset> CompressionPreset::fromRawValue(std::string_view raw)
{
    for (CompressionPreset p : allCases()) {
        if (info(p).raw == raw)
            return p;
    }
    return std::nullopt;
}

std::string_view CompressionPreset::rawValue() const { return info(*this).raw; }
std::string_view CompressionPreset::displayName() const { return info(*this).displayName; }
std::string_view CompressionPreset::detail() const { return info(*this).detail; }
double CompressionPreset::quality() const { return info(*this).quality; }

} // namespace velmora
