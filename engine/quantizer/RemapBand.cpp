// The banded, parallel Floyd–Steinberg remap of the raster onto the final palette.

#include "engine/ColorQuantizerInternals.h"
#include "engine/quantizer/CellCache.h"
#include "engine/quantizer/NearestColor.h"
#include "engine/quantizer/PixelVector.h"
#include "engine/quantizer/ZeroedArray.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace velmora::ColorQuantizer {

namespace {

constexpr std::int64_t kRowsPerBandMinimum = 96; // a remap band covers at least this many rows
constexpr float kErrorLimit = 24.0f;             // diffused error per channel is clamped to ±this

} // namespace

int remapBandCount(std::int64_t height)
{
    if (height < kRowsPerBandMinimum)
        return 1;
    return int(std::max<std::int64_t>(
        1, std::min<std::int64_t>(height / kRowsPerBandMinimum, dispatch::activeProcessorCount())));
}

std::vector<std::uint8_t> remap(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                                std::int64_t bytesPerRow, std::span<const Float4> palette, bool hasAlpha,
                                int keyBits, float dither)
{
    std::vector<std::uint8_t> indices(std::size_t(width) * std::size_t(height), 0);
    if (palette.empty())
        return indices;
    const std::int64_t bands = remapBandCount(height);
    const std::int64_t rowsPerBand = (height + bands - 1) / bands;
    const RemapInput input{pixels, width, height, bytesPerRow, palette, hasAlpha, keyBits, dither, indices.data()};
    // Every band's opaque cache slots in one mapping, faulted in only where a band looks.
    ZeroedArray<std::uint32_t> slots(std::size_t(bands) << kOpaqueKeyBits);
    dispatch::concurrentPerform(std::size_t(bands), [&](std::size_t k) {
        const std::int64_t begin = std::int64_t(k) * rowsPerBand;
        const std::int64_t end = std::min(begin + rowsPerBand, height);
        if (begin < end)
            RemapBand(input, &slots[k << kOpaqueKeyBits]).run(begin, end);
    });
    return indices;
}

void RemapBand::run(std::int64_t rowBegin, std::int64_t rowEnd)
{
    const RemapInput &in = m_input;
    const std::span<const Float4> palette = in.palette;
    const std::int64_t width = in.width;
    if (palette.empty() || width <= 0)
        return;

    std::size_t opaqueStart = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (palette[i][3] == 255) {
            opaqueStart = i;
            break;
        }
    }
    const bool hasClear = palette[0] == Float4{0, 0, 0, 0};
    const NearestColor opaqueSearch(palette, opaqueStart, palette.size());
    const NearestColor fullSearch(palette, 0, palette.size());
    std::vector<V4> colors;
    colors.reserve(palette.size());
    for (const Float4 &c : palette)
        colors.push_back(toVector(c));

    // Opaque targets are keyed by 6 bits of R, G and B (18 bits) and only meet the opaque
    // colours; the others by 5 bits of R, G, B and 4 of alpha (19 bits) and meet every colour.
    // The translucent cache is made on the first translucent target, so rasters whose alpha
    // survey found none never pay for it.
    CellCache opaqueCache(opaqueSearch, colors, 6, 0, m_opaqueSlots);
    std::optional<CellCache> translucentCache;

    // Error rows with a guard cell at each end.
    std::vector<V4> rowA(std::size_t(width) + 2, V4{});
    std::vector<V4> rowB(std::size_t(width) + 2, V4{});
    V4 *current = rowA.data() + 1;
    V4 *next = rowB.data() + 1;

    const V4 dither = splat(in.dither);
    const V4 black = splat(0.0f), white = splat(255.0f);
    const V4 lowest = splat(-kErrorLimit), highest = splat(kErrorLimit);
    const V4 ahead = splat(7.0f / 16.0f), behindBelow = splat(3.0f / 16.0f), below = splat(5.0f / 16.0f),
             aheadBelow = splat(1.0f / 16.0f);

    for (std::int64_t y = rowBegin; y < rowEnd; ++y) {
        const std::uint8_t *row = in.pixels + y * in.bytesPerRow;
        std::uint8_t *out = in.indices + y * width;
        const std::int64_t d = (y % 2 == 0) ? 1 : -1;
        std::int64_t x = d > 0 ? 0 : width - 1;

        // The last pixel that arrived without error: an equal one after it maps the same way.
        bool haveMemo = false;
        std::uint32_t memoValue = 0;
        std::uint8_t memoIndex = 0;
        V4 memoError{};

        // The current pixel's error cell, carried in a register from one pixel to the next: the
        // 7/16 share a pixel passes ahead is added here rather than stored and read back.
        V4 carried = current[x];
        for (std::int64_t i = 0; i < width; ++i, x += d) {
            const std::uint8_t *p = row + 4 * x;
            const V4 e = carried;
            carried = current[x + d];
            if (hasClear && p[3] == 0) {
                out[x] = 0;
                continue;
            }
            const bool noIncoming = allZero(e);
            const std::uint32_t value = loadPixel(p);
            std::uint8_t index;
            V4 error;
            if (noIncoming && haveMemo && value == memoValue) {
                index = memoIndex;
                error = memoError;
            } else {
                V4 t = clampVector(pixelVector(p) + e, black, white);
                if (p[3] == 255) {
                    t[3] = 255.0f; // the alpha error is ignored
                    const V4i k = __builtin_convertvector(t, V4i);
                    const std::uint32_t key = opaqueKey(unsigned(k[0]), unsigned(k[1]), unsigned(k[2]));
                    index = opaqueCache.find(key, k, t);
                    error = dither * (t - colors[index]);
                    error[3] = 0.0f;
                } else {
                    if (!translucentCache)
                        translucentCache.emplace(fullSearch, colors, 5, 4);
                    const V4i k = __builtin_convertvector(t, V4i);
                    const std::uint32_t key = alphaKey(unsigned(k[0]), unsigned(k[1]), unsigned(k[2]), unsigned(k[3]));
                    index = translucentCache->find(key, k, t);
                    error = dither * (t - colors[index]);
                }
                error = clampVector(error, lowest, highest);
                if (noIncoming) {
                    haveMemo = true;
                    memoValue = value;
                    memoIndex = index;
                    memoError = error;
                }
            }
            out[x] = index;
            if (!allZero(error)) {
                carried += error * ahead;
                next[x - d] += error * behindBelow;
                next[x] += error * below;
                next[x + d] += error * aheadBelow;
            }
        }
        std::fill(current - 1, current + width + 1, V4{});
        std::swap(current, next);
    }
}

} // namespace velmora::ColorQuantizer
