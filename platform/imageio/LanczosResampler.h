#pragma once

#include "platform/imageio/Image.h"

#include <cstdint>

// Separable Lanczos3 (a = 3) resampling of 8-bit premultiplied images, split into row bands that
// run on the dispatch pool.
namespace velmora::imageio::LanczosResampler {

// `source` resampled to width × height (both ≥ 1). It must have 8 bits per component, 1 to 4
// channels, and premultiplied alpha if it has alpha: filtering straight alpha would bleed the colour
// of transparent pixels into their neighbours. Colour stays ≤ alpha in the result. The ICC profile
// and flags are carried over.
Image resample(const Image &source, std::int32_t width, std::int32_t height);

} // namespace velmora::imageio::LanczosResampler
