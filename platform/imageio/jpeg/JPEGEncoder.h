#pragma once

#include "platform/imageio/Image.h"
#include "platform/imageio/ImageDestination.h"

#include <cstdint>
#include <optional>
#include <vector>

// JPEG through libjpeg-turbo. Grey images stay one-component; alpha is composited over white.
namespace velmora::imageio::JPEGEncoder {

// The quality used when the properties give none.
inline constexpr double kDefaultQuality = 0.8;

struct Settings
{
    bool progressive = true; // see bench/ for the measurements behind the default
};

// libjpeg's 0-100 quality scale for a quality in 0...1.
int libjpegQuality(double quality);

std::optional<std::vector<std::uint8_t>> encode(
    const Image &image, const EncodeProperties &properties, const Settings &settings = {});

} // namespace velmora::imageio::JPEGEncoder
