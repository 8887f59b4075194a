#pragma once

#include "engine/QuantizedImage.h"

#include <cstdint>
#include <optional>
#include <vector>

// Writes a QuantizedImage as an indexed-colour PNG at the smallest bit depth that holds its
// palette. Besides the pixels it carries only the sRGB marker and, when known, the resolution.
namespace velmora::IndexedPNGWriter {

// None for an empty or oversized image, a palette of 0 or more than 256 colours, indices that do
// not cover the image or point past the palette, or a failed deflate.
std::optional<std::vector<std::uint8_t>> encode(const QuantizedImage &image, std::optional<double> dpi,
                                                int compressionLevel);

// 1, 2, 4 or 8 bits per pixel for a palette of `paletteSize` colours.
int bitDepth(std::size_t paletteSize);

// The unfiltered scanlines (filter byte 0, then the packed indices) that the IDAT compresses.
std::vector<std::uint8_t> imageData(const QuantizedImage &image, int depth);

} // namespace velmora::IndexedPNGWriter
