// The alpha survey and the reduced-precision colour histogram median cut starts from.

#include "engine/ColorQuantizerInternals.h"
#include "engine/quantizer/PixelVector.h"
#include "engine/quantizer/ZeroedArray.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace velmora::ColorQuantizer {

namespace {

constexpr double kSampleBudget = 12'000'000.0; // histogram work is capped at about this many pixels

// Every step-th pixel of every step-th row, so that about 12 million pixels are sampled at most.
std::int64_t samplingStep(std::int64_t width, std::int64_t height)
{
    std::int64_t step = std::max<std::int64_t>(
        1, std::int64_t(std::ceil(std::sqrt(double(width) * double(height) / kSampleBudget))));
    // A bucket's channel sums are 32-bit: for very lopsided sizes, where the columns and rows
    // left over by the step add up, sample more sparsely rather than let a sum wrap.
    const auto sampled = [&](std::int64_t s) { return ((width + s - 1) / s) * ((height + s - 1) / s); };
    while (sampled(step) > std::int64_t(UINT32_MAX / 255))
        ++step;
    return step;
}

typedef std::uint32_t U4x32 __attribute__((vector_size(16)));

// Counts and channel sums per key. Without alpha every sampled alpha is 255, so the alpha sum
// is 255 × count and holds the count: a bucket is the four channel sums, one vector add per
// pixel. (The sampling step keeps every sum below 2^32.)
template<bool withAlpha>
std::vector<Entry> histogram(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                             std::int64_t bytesPerRow)
{
    const std::size_t keys = std::size_t(1) << (withAlpha ? kAlphaKeyBits : kOpaqueKeyBits);
    ZeroedArray<U4x32> sums(keys);
    ZeroedArray<std::uint32_t> counts(withAlpha ? keys : 0);
    const std::int64_t step = samplingStep(width, height);
    for (std::int64_t y = 0; y < height; y += step) {
        const std::uint8_t *row = pixels + y * bytesPerRow;
        for (std::int64_t x = 0; x < width; x += step) {
            const std::uint8_t *p = row + 4 * x;
            U4 bytes;
            std::memcpy(&bytes, p, 4);
            const std::uint32_t key = withAlpha ? alphaKey(p[0], p[1], p[2], p[3]) : opaqueKey(p[0], p[1], p[2]);
            sums[key] += __builtin_convertvector(bytes, U4x32);
            if constexpr (withAlpha)
                ++counts[key];
        }
    }
    std::vector<Entry> entries;
    for (std::size_t key = 0; key < keys; ++key) {
        const U4x32 sum = sums[key];
        const std::uint32_t count = withAlpha ? counts[key] : sum[3] / 255;
        if (count == 0)
            continue;
        const float n = float(count);
        entries.push_back(
            {{float(sum[0]) / n, float(sum[1]) / n, float(sum[2]) / n, float(sum[3]) / n}, n});
    }
    return entries;
}

} // namespace

AlphaSurvey surveyAlpha(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                        std::int64_t bytesPerRow)
{
    unsigned seen = 0; // 1 opaque, 2 transparent, 4 partial
    for (std::int64_t y = 0; y < height && seen != 7; ++y) {
        const std::uint8_t *row = pixels + y * bytesPerRow;
        unsigned rowSeen = 0;
        for (std::int64_t x = 0; x < width; ++x) {
            const std::uint8_t a = row[4 * x + 3];
            rowSeen |= unsigned(a == 255) | unsigned(a == 0) << 1 | unsigned(std::uint8_t(a - 1) < 254) << 2;
        }
        seen |= rowSeen;
    }
    return {(seen & 1) != 0, (seen & 2) != 0, (seen & 4) != 0};
}

std::vector<Entry> histogramEntries(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                                    std::int64_t bytesPerRow, bool hasAlpha)
{
    return hasAlpha ? histogram<true>(pixels, width, height, bytesPerRow)
                    : histogram<false>(pixels, width, height, bytesPerRow);
}

} // namespace velmora::ColorQuantizer
