#pragma once

#include "platform/imageio/Image.h"

#include <cstdint>

// Row conversions shared by the encoders. Every function works on one row so that no encoder
// needs a second full-size copy of the image.
namespace velmora::imageio::ImageDestinationPixels {

// True when the image is something the encoders can read safely: positive size, 1-4 channels,
// 8 or 16 bits, and exactly bytesPerRow() * height bytes of pixels.
bool isWritable(const Image &image);

// True when the image carries premultiplied alpha that must be undone for straight-alpha formats.
bool needsUnpremultiply(const Image &image);

// Copies row y in the image's own layout and depth with the alpha made straight.
// dst holds bytesPerRow() bytes.
void straightRow(const Image &image, std::int32_t y, std::uint8_t *dst);

// The 8-bit layouts the lossy encoders take.
enum class Layout8 : std::uint8_t {
    gray, // 1 channel; alpha, if any, composited over white
    rgb, // 3 channels, grey expanded; alpha, if any, composited over white
    rgba, // 4 channels, grey expanded, straight alpha (opaque when the image has none)
};

int channelCount(Layout8 layout);

// Writes row y as 8-bit samples in the given layout into dst (width * channelCount bytes).
// scratch holds at least bytesPerRow() bytes (used when the image has 16 bits).
void row8(const Image &image, std::int32_t y, Layout8 layout, std::uint8_t *dst, std::uint8_t *scratch);

} // namespace velmora::imageio::ImageDestinationPixels
