/*
 * Tries to turn premultiplied RGBA pixels into an indexed PNG, and gives up when the palette would
 * cost too much quality. encode takes the preset's settings, quantizes, tests the measured error
 * against the preset's floor, and only then writes the file. An empty result can therefore mean a
 * preset without a palette route, a rejected palette or a failed write.
 */
#include "engine/PalettePNG.h"

#include "engine/ColorQuantizer.h"
#include "engine/IndexedPNGWriter.h"

#include <cmath>

namespace velmora::PalettePNG {

namespace {

constexpr int kCompressionLevel = 9;

} // namespace

std::optional<QuantizerSettings> quantizerSettings(CompressionPreset preset)
{
    switch (preset) {
    case CompressionPreset::balanced:
        return QuantizerSettings{256, 0.8f};
    case CompressionPreset::aggressive:
        return QuantizerSettings{96, 0.6f};
    case CompressionPreset::highQuality:
        break;
    }
    return std::nullopt;
}

// A preset needs an entry here as well as settings in quantizerSettings, because isAcceptable
// refuses any preset without a floor.
const std::map<CompressionPreset::Value, double> &minimumPalettePSNR()
{
    static const std::map<CompressionPreset::Value, double> table{
        {CompressionPreset::balanced, 30.0},
        {CompressionPreset::aggressive, 26.0},
    };
    return table;
}

// 65025 is 255², the peak squared error of an 8-bit channel. An error of 65.025 gives a ratio of
// 1000, hence 30 dB, exactly the balanced floor.
double psnr(double meanSquaredError) { return 10.0 * std::log10(65025.0 / meanSquaredError); }

bool isAcceptable(const QuantizedImage &image, CompressionPreset preset)
{
    const auto &floors = minimumPalettePSNR();
    const auto floor = floors.find(preset);
    if (floor == floors.end())
        return false;
    // Settles a zero error before psnr would divide by it.
    if (image.isExact || image.meanSquaredError <= 0)
        return true;
    return psnr(image.meanSquaredError) >= floor->second; // false for a NaN error
}

std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t *premultipliedRGBA, std::int64_t width,
                                                std::int64_t height, std::int64_t bytesPerRow,
                                                CompressionPreset preset, std::optional<double> dpi)
{
    const auto settings = quantizerSettings(preset);
    if (!settings)
        return std::nullopt;
    const QuantizedImage image = ColorQuantizer::quantize(premultipliedRGBA, width, height, bytesPerRow,
                                                          settings->maxColors, settings->dither);
    if (image.palette.empty() || !isAcceptable(image, preset))
        return std::nullopt;
    return IndexedPNGWriter::encode(image, dpi, kCompressionLevel);
}

} // namespace velmora::PalettePNG
