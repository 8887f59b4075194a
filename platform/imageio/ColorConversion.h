#pragma once

#include "platform/imageio/Image.h"

#include <cstdint>
#include <span>

// Pixel conversions the decoders and the thumbnail path share.
namespace velmora::imageio::ColorConversion {

// Interleaved CMYK samples (C, M, Y, K and, with hasAlpha, a straight alpha last; 8 or 16 bits,
// 16-bit in native byte order) to an sRGB RGB or RGBA image of the same depth. `inverted` says the
// samples hold 255 − ink (Adobe's CMYK JPEGs). Through lcms2 with `profile` when that is a CMYK
// profile, otherwise with the naive formula R = (1 − C)(1 − K) and its kin.
Image cmykToRgb(std::span<const std::uint8_t> samples, std::int32_t width, std::int32_t height, int bits,
    bool hasAlpha, bool inverted, std::span<const std::uint8_t> profile);

// The image as 8 bits per component with alpha premultiplied, keeping its channel layout and ICC profile.
Image toPremultiplied8(Image image);

// True when an ICC profile describes samples of this kind: a grey profile for grey images, an RGB
// profile for colour ones. A profile that does not is no colour space for the pixels.
bool profileMatches(std::span<const std::uint8_t> profile, bool gray);

} // namespace velmora::imageio::ColorConversion
