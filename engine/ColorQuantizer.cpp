#include "engine/ColorQuantizer.h"

#include "engine/ColorQuantizerInternals.h"

#include <algorithm>
#include <climits>
#include <utility>

// The stages, each in engine/quantizer/: ExactPalette, Histogram (with the alpha survey),
// MedianCut, Refine, FinalPalette, and RemapBand over NearestColor and its CellCache.
namespace velmora::ColorQuantizer {

namespace {

constexpr std::size_t kManyEntries = 60'001; // from here on, one refinement pass instead of three

} // namespace

QuantizedImage quantize(const std::uint8_t *premultipliedRGBA, std::int64_t width, std::int64_t height,
                        std::int64_t bytesPerRow, int maxColors, float dither)
{
    QuantizedImage result;
    result.width = width;
    result.height = height;
    if (premultipliedRGBA == nullptr || width <= 0 || height <= 0 || width > INT64_MAX / 4 / height
        || bytesPerRow < 4 * width)
        return result;
    maxColors = std::clamp(maxColors, 2, 256);

    if (auto exact = exactPalette(premultipliedRGBA, width, height, bytesPerRow, maxColors))
        return std::move(*exact);

    const AlphaSurvey alpha = surveyAlpha(premultipliedRGBA, width, height, bytesPerRow);
    const bool hasAlpha = alpha.transparent || alpha.partial;
    const int keyBits = hasAlpha ? kAlphaKeyBits : kOpaqueKeyBits;

    std::vector<Entry> entries = histogramEntries(premultipliedRGBA, width, height, bytesPerRow, hasAlpha);
    std::vector<Float4> refined = medianCut(entries, maxColors);
    const int passes = entries.size() < kManyEntries ? 3 : 1;
    std::vector<SlotMajority> majorities; // what each slot's entries hold, from the last pass
    for (int i = 0; i < passes; ++i)
        refine(refined, entries, i + 1 == passes ? &majorities : nullptr);
    const std::vector<Float4> palette =
        finalPalette(refined, maxColors, hasAlpha, alpha.transparent, alpha.opaque, majorities);
    result.meanSquaredError = paletteError(palette, entries);
    entries = {};

    result.indices = remap(premultipliedRGBA, width, height, bytesPerRow, palette, hasAlpha, keyBits, dither);
    result.palette.reserve(palette.size());
    for (const Float4 &color : palette)
        result.palette.push_back(straightColor(color));
    result.isExact = false;
    return result;
}

} // namespace velmora::ColorQuantizer
