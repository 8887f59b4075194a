#pragma once

#include "platform/imageio/Metadata.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::imageio {

enum class ColorModel : std::uint8_t { gray, rgb, cmyk, lab };

// What the file says about one of its images, read without decoding pixels.
struct ImageProperties
{
    std::int64_t pixelWidth = 0;  // as stored, before orientation
    std::int64_t pixelHeight = 0;
    // EXIF/TIFF orientation as stored (any integer the file holds); absent when the file has none.
    // HEIF images decode upright, so they report 1 with their upright size.
    std::optional<int> orientation;
    std::optional<double> dpiWidth; // from pHYs, JFIF density, EXIF/TIFF resolution and unit
    std::optional<double> dpiHeight;
    int depth = 8; // bits per component as stored
    ColorModel colorModel = ColorModel::rgb;
    bool hasAlpha = false;
    std::vector<std::uint8_t> iccProfile;
    Metadata metadata;
};

} // namespace velmora::imageio
