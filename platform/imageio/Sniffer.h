#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmora::imageio::Sniffer {

// The type identifier of an image file from its first bytes: "public.png", "public.jpeg",
// "org.webmproject.webp", "public.heic", "public.heif", "public.tiff" or one of the kType*
// identifiers of ImageSource.h. None when the bytes start no image format the service knows.
std::optional<std::string_view> typeIdentifier(std::span<const std::uint8_t> data);

} // namespace velmora::imageio::Sniffer
