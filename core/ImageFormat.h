#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace velmora {

// The five image formats the engine reads and writes. The raw value is the JSON form.
class ImageFormat
{
public:
    enum Value : std::uint8_t { png, jpeg, webp, heic, tiff };

    constexpr ImageFormat(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<ImageFormat, 5> allCases() { return {png, jpeg, webp, heic, tiff}; }

    // Exact, case-sensitive match of a raw value.
    static std::optional<ImageFormat> fromRawValue(std::string_view raw);
    // Case-insensitive match against every case's input extensions, in declaration order.
    static std::optional<ImageFormat> fromPathExtension(std::string_view extension);
    // "public.heif" counts as HEIC; otherwise an exact match of the type identifier.
    static std::optional<ImageFormat> fromTypeIdentifier(std::string_view identifier);

    std::string_view rawValue() const;
    std::string_view displayName() const;
    // The extension given to files written in this format ("jpg", not "jpeg").
    std::string_view fileExtension() const;
    // Every lower-case extension that identifies the format on input.
    std::span<const std::string_view> allExtensions() const;
    std::string_view typeIdentifier() const;

private:
    Value m_value;
};

} // namespace velmora

template<>
struct std::hash<velmora::ImageFormat>
{
    std::size_t operator()(velmora::ImageFormat f) const noexcept { return static_cast<std::size_t>(f); }
};
