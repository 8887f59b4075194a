#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// An optional size limit on the displayed width (after orientation). The raw value is the JSON form.
class MaxDimensions
{
public:
    enum Value : std::uint8_t { original, halfScale, width2560, width1920, width1280 };

    constexpr MaxDimensions(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<MaxDimensions, 5> allCases()
    {
        return {original, halfScale, width2560, width1920, width1280};
    }
    static std::optional<MaxDimensions> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view displayName() const;
    // The factor to apply to an image of the given displayed width; the width limits never enlarge.
    double scale(std::int64_t forWidth) const;

private:
    Value m_value;
};

} // namespace velmora
