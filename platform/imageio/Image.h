#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::imageio {

// A decoded raster, kept as close to the file as lossless output needs.
struct Image
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    int channels = 0;         // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA (alpha always last)
    int bitsPerComponent = 8; // 8 or 16; 16-bit samples are stored in native byte order
    bool premultiplied = false; // colour channels are premultiplied by alpha (only with alpha)
    std::vector<std::uint8_t> iccProfile; // colour space of the samples; empty means sRGB
    std::vector<std::uint8_t> pixels;     // rows top to bottom, tightly packed (bytesPerRow())

    bool hasAlpha() const { return channels == 2 || channels == 4; }
    bool isGray() const { return channels <= 2; }
    std::size_t bytesPerPixel() const { return std::size_t(channels) * (bitsPerComponent / 8); }
    std::size_t bytesPerRow() const { return std::size_t(width) * bytesPerPixel(); }
};

} // namespace velmora::imageio
