// The palette the remap works with, from the refined colours, and the straight colours written.

#include "engine/ColorQuantizerInternals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::ColorQuantizer {

std::vector<Float4> finalPalette(std::span<const Float4> refined, int maxColors, bool hasAlpha,
                                 bool hasTransparent, bool hasOpaque, std::span<const SlotMajority> majorities)
{
    std::vector<Float4> palette;
    palette.reserve(refined.size() + 1);
    for (std::size_t slot = 0; slot < refined.size(); ++slot) {
        const Float4 &color = refined[slot];
        Float4 c;
        if (slot < majorities.size() && majorities[slot].dominates()) {
            // A colour of the image itself, such as a flat background and the anti-aliasing
            // shades around it: the slot is that colour, not the shades' mean.
            std::uint8_t bytes[4];
            std::memcpy(bytes, &majorities[slot].pixel, 4);
            c = {float(bytes[0]), float(bytes[1]), float(bytes[2]), float(bytes[3])};
        } else {
            for (int i = 0; i < 4; ++i)
                c[i] = std::clamp(std::nearbyint(color[i]), 0.0f, 255.0f);
            if (hasAlpha) {
                if (c[3] >= 250)
                    c[3] = 255;
                else if (c[3] <= 4)
                    c = {0, 0, 0, 0};
            }
        }
        if (std::find(palette.begin(), palette.end(), c) == palette.end())
            palette.push_back(c);
    }
    std::stable_sort(palette.begin(), palette.end(), [](const Float4 &a, const Float4 &b) { return a[3] < b[3]; });
    constexpr Float4 clear{0, 0, 0, 0};
    if (hasTransparent && !palette.empty() && palette.front() != clear) {
        if (palette.size() < std::size_t(maxColors))
            palette.insert(palette.begin(), clear);
        else
            palette.front() = clear;
    }
    if (hasOpaque && !palette.empty() && palette.back()[3] < 255)
        palette.back()[3] = 255;
    return palette;
}

QuantizedImage::Color straightColor(const Float4 &c)
{
    if (!(c[3] > 0))
        return {0, 0, 0, 0};
    const auto channel = [&](float v) {
        const float s = std::round(v * 255.0f / c[3]);
        return std::uint8_t(std::clamp(s, 0.0f, 255.0f));
    };
    return {channel(c[0]), channel(c[1]), channel(c[2]), std::uint8_t(c[3])};
}

} // namespace velmora::ColorQuantizer
