#pragma once

#include "core/ImageFormat.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// Which format a rule writes. The raw value is the JSON form.
class OutputFormat
{
public:
    enum Value : std::uint8_t { keepOriginal, webp, jpeg, png };

    constexpr OutputFormat(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<OutputFormat, 4> allCases() { return {keepOriginal, webp, jpeg, png}; }
    static std::optional<OutputFormat> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view displayName() const;
    // The format to write for a source of the given format.
    ImageFormat resolved(ImageFormat source) const;

private:
    Value m_value;
};

} // namespace velmora
