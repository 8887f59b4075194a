#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// How hard to compress. The raw value is the JSON form.
class CompressionPreset
{
public:
    enum Value : std::uint8_t { balanced, aggressive, highQuality };

    constexpr CompressionPreset(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<CompressionPreset, 3> allCases() { return {balanced, aggressive, highQuality}; }
    static std::optional<CompressionPreset> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view displayName() const;
    std::string_view detail() const;
    // Lossy quality in 0...1 for the JPEG, HEIC and WebP encoders.
    double quality() const;

private:
    Value m_value;
};

} // namespace velmora
