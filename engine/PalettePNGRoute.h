#pragma once

#include "core/CompressionPreset.h"
#include "platform/imageio/Image.h"
#include "platform/imageio/Metadata.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::ImageCompressor {

// PNG output: a palette PNG when quantization keeps the preset's quality floor, otherwise the
// lossless encoder with the metadata and DPI. None only when the lossless encoder fails.
std::optional<std::vector<std::uint8_t>> encodePNG(const imageio::Image &image, CompressionPreset preset,
                                                   std::optional<double> dpi, const imageio::Metadata &metadata);

} // namespace velmora::ImageCompressor
