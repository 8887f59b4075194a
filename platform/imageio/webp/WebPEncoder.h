#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Lossy WebP through libwebp: its default preset at quality × 100, the file WebPEncodeRGB and
// WebPEncodeRGBA write, spelt out so that the caller's pixels can be freed as soon as libwebp has
// taken them in, before its encoder takes the most memory.
namespace velmora::imageio::WebPEncoder {

// The longest side a WebP file holds.
inline constexpr std::int64_t kMaxSide = 16383;

// Rows of 8-bit sRGB samples: RGB (3 bytes a pixel) or, withAlpha, RGBA with straight alpha (4),
// `stride` bytes apart. `release` is called once libwebp holds its own copy of the pixels. None
// for an empty image, a side beyond kMaxSide, a stride beyond int, or when libwebp fails.
std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t *pixels, std::int64_t width,
    std::int64_t height, std::int64_t stride, bool withAlpha, double quality,
    const std::function<void()> &release = {});

} // namespace velmora::imageio::WebPEncoder
