#pragma once

#include "platform/imageio/Image.h"
#include "platform/imageio/ImageDestination.h"

#include <cstdint>
#include <optional>
#include <vector>

// TIFF through libtiff over memory: LZW with the horizontal predictor, the image's own depth,
// grey/colour and alpha (associated when premultiplied, unassociated otherwise).
namespace velmora::imageio::TIFFEncoder {

std::optional<std::vector<std::uint8_t>> encode(const Image &image, const EncodeProperties &properties);

} // namespace velmora::imageio::TIFFEncoder
