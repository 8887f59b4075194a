#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct heif_image;

namespace velmora::imageio {

// A decoded image kept as its file codes it: 8-bit YCbCr 4:2:0 planes of BT.601 full-range
// samples, upright and uncropped, with the ICC profile of its colour space (empty for sRGB).
// Handed from a HEIC source straight to the HEIC encoder, it spares a round trip through RGB
// (and the precision that costs) when nothing between decoding and encoding needs the pixels.
struct PlanarImage
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> iccProfile;
    std::shared_ptr<heif_image> planes; // Y, Cb and Cr, in the form the HEIC encoder takes
};

} // namespace velmora::imageio
