#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

// An image reduced to at most 256 colours: a palette of straight (not premultiplied) RGBA
// colours sorted by ascending alpha, one palette index per pixel, and how far the palette is
// from the source colours.
struct QuantizedImage
{
    struct Color
    {
        std::uint8_t r = 0;
        std::uint8_t g = 0;
        std::uint8_t b = 0;
        std::uint8_t a = 0;

        bool operator==(const Color &) const = default;
    };

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Color> palette;
    std::vector<std::uint8_t> indices; // width × height, row-major, no padding
    double meanSquaredError = 0;       // 0 for an exact palette
    bool isExact = false;              // every pixel is reproduced exactly
};

} // namespace velmora
