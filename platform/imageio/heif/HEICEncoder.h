#pragma once

#include "platform/imageio/Image.h"
#include "platform/imageio/ImageDestination.h"
#include "platform/imageio/PlanarImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// HEIC through libheif and x265: 8-bit 4:2:0 HEVC, alpha kept as an auxiliary image.
namespace velmora::imageio::HEICEncoder {

// The quality used when the properties give none.
inline constexpr double kDefaultQuality = 0.8;

struct Settings
{
    const char *preset = "veryfast"; // x265 speed preset (see bench/ for the measurements)
    std::optional<double> crf; // overrides crfForQuality (benchmarks)
    // Further libheif encoder parameters, e.g. {"x265:psy-rd", "0"}, applied last (benchmarks).
    std::vector<std::pair<std::string, std::string>> parameters;
};

// The x265 constant rate factor for a quality in 0...1, calibrated so that the presets' HEIC
// files are clearly smaller than libjpeg's JPEG of the same quality at equal or better SSIM.
double crfForQuality(double quality);

// Converts the image to BT.601 full-range YCbCr 4:2:0 (alpha kept) and encodes it.
std::optional<std::vector<std::uint8_t>> encode(
    const Image &image, const EncodeProperties &properties, const Settings &settings = {});

// Encodes the planes as they are (a HEIC source's own, decoded without a round trip through RGB).
std::optional<std::vector<std::uint8_t>> encode(
    const PlanarImage &image, const EncodeProperties &properties, const Settings &settings = {});

} // namespace velmora::imageio::HEICEncoder
