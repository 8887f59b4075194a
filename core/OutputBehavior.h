#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// Where a rule puts a compressed result. The raw value is the JSON form.
class OutputBehavior
{
public:
    enum Value : std::uint8_t { replaceOriginal, subfolder, suffix };

    constexpr OutputBehavior(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<OutputBehavior, 3> allCases() { return {replaceOriginal, subfolder, suffix}; }
    static std::optional<OutputBehavior> fromRawValue(std::string_view raw);

    // The folder created inside a watched folder for the subfolder behaviour.
    static constexpr std::string_view subfolderName = "velmed";
    // Appended to a file's base name for the suffix behaviour.
    static constexpr std::string_view suffixText = "-min";

    std::string_view rawValue() const;
    std::string_view displayName() const;

private:
    Value m_value;
};

} // namespace velmora
