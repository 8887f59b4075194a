#pragma once

#include "engine/QuantizedImage.h"

#include <cstdint>

// Reduces an 8-bit premultiplied RGBA raster to at most 256 colours for the palette PNG route.
// Images with few colours get an exact palette; all others a weighted median cut over a
// reduced-precision histogram, k-means refinement and a banded, parallel Floyd–Steinberg remap.
namespace velmora::ColorQuantizer {

// `maxColors` is clamped to 2...256; `dither` scales the diffused error (0 = nearest colour).
// Never fails for positive sizes with bytesPerRow >= 4 × width; otherwise the result has no
// palette (and the PNG writer refuses it).
QuantizedImage quantize(const std::uint8_t *premultipliedRGBA, std::int64_t width, std::int64_t height,
                        std::int64_t bytesPerRow, int maxColors, float dither);

} // namespace velmora::ColorQuantizer
