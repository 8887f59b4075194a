/*
 * Picks between two PNG encoders: an indexed one tried on an RGBA raster of the image, and the
 * ImageIO one that takes over whenever the first gives no bytes.
 */
#include "engine/PalettePNGRoute.h"

#include "engine/ImageCompressor.h"
#include "engine/PalettePNG.h"
#include "engine/RGBABitmap.h"

namespace velmora::ImageCompressor {

std::optional<std::vector<std::uint8_t>> encodePNG(const imageio::Image &image, CompressionPreset preset,
                                                   std::optional<double> dpi, const imageio::Metadata &metadata)
{
    // Checked before the raster is made, so a preset without a palette doesn't pay four bytes per
    // pixel for nothing.
    if (PalettePNG::quantizerSettings(preset)) {
        if (const auto bitmap = RGBABitmap::create(image)) {
            if (auto palette = PalettePNG::encode(bitmap->pixels(), bitmap->width(), bitmap->height(),
                                                  bitmap->bytesPerRow(), preset, dpi))
                return palette;
        }
    }
    return encodeWithImageIO(image, ImageFormat::png, std::nullopt, dpi, metadata);
}

} // namespace velmora::ImageCompressor
