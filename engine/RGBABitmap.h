#pragma once

#include "platform/imageio/Image.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// An 8-bit sRGB raster drawn from a decoded image: 4 bytes per pixel in the order R, G, B, A,
// colour channels premultiplied by alpha. Opaque images have alpha 255 everywhere.
class RGBABitmap
{
public:
    // None when the image has no pixels or an unsupported layout, or memory runs out.
    static std::optional<RGBABitmap> create(const imageio::Image &image);
    // The same, drawn in the image's own memory when its layout has at least 4 bytes a pixel
    // (RGBA, 16-bit RGB): no second raster. The image's pixels may be taken over.
    static std::optional<RGBABitmap> create(imageio::Image &&image);

    std::int64_t width() const { return m_width; }
    std::int64_t height() const { return m_height; }
    std::int64_t bytesPerRow() const { return m_width * 4; }
    std::uint8_t *pixels() { return m_pixels.data(); }
    const std::uint8_t *pixels() const { return m_pixels.data(); }

    // Turns the raster into straight (un-premultiplied) alpha in place.
    void unpremultiply();

private:
    // Draws the image, whose samples are at `source` (which may be m_pixels itself), into m_pixels.
    void draw(const imageio::Image &image, const std::uint8_t *source);

    std::int64_t m_width = 0;
    std::int64_t m_height = 0;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace velmora
