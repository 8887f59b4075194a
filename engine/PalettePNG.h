#pragma once

#include "core/CompressionPreset.h"
#include "engine/QuantizedImage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The lossy half of PNG output: quantize, test the quantization error against the preset's
// floor, write an indexed PNG. Declining (no bytes) means the caller writes lossless PNG.
namespace velmora::PalettePNG {

struct QuantizerSettings
{
    int maxColors = 256;
    float dither = 0;
};

// Palette size and dithering of a preset; none for highQuality, which never tries a palette.
std::optional<QuantizerSettings> quantizerSettings(CompressionPreset preset);

// The lowest peak signal-to-noise ratio (dB) a palette may have, per preset that tries one.
const std::map<CompressionPreset::Value, double> &minimumPalettePSNR();

// 10 × log10(255² / meanSquaredError).
double psnr(double meanSquaredError);

// Whether a quantization result is good enough for the preset.
bool isAcceptable(const QuantizedImage &image, CompressionPreset preset);

// The indexed PNG of a premultiplied RGBA raster (no metadata but sRGB and the resolution), or
// none when the preset does not try a palette, the palette misses the floor or writing fails.
std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t *premultipliedRGBA, std::int64_t width,
                                                std::int64_t height, std::int64_t bytesPerRow,
                                                CompressionPreset preset, std::optional<double> dpi);

} // namespace velmora::PalettePNG
