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

// A majority vote (Boyer and Moore) over the flat samples of one key: a value that more than half
// of the votes are for is the candidate at the end, and the margin never exceeds the number of
// votes for the candidate.
struct Vote
{
    std::uint32_t candidate;
    std::uint32_t margin;

    // `n` votes for `value` in a row.
    void cast(std::uint32_t value, std::uint32_t n)
    {
        if (candidate == value) {
            margin += n;
        } else if (margin >= n) {
            margin -= n;
        } else {
            candidate = value;
            margin = n - margin;
        }
    }
};

constexpr std::int64_t kFlatRun = 8; // samples in a row of one value that vote for it

// Flat areas vote: every run of eight consecutive samples (aligned to eight) of one value casts
// eight votes for it in its key. Anti-aliased edges and photographs, whose neighbours rarely
// stay equal for long, barely vote, and cost the pass little more than a read of the samples.
template<bool withAlpha>
void voteFlatRuns(const std::uint8_t *pixels, std::int64_t width, std::int64_t height, std::int64_t bytesPerRow,
                  std::int64_t step, ZeroedArray<Vote> &votes)
{
    for (std::int64_t y = 0; y < height; y += step) {
        const std::uint8_t *row = pixels + y * bytesPerRow;
        for (std::int64_t x = 0; x + (kFlatRun - 1) * step < width; x += kFlatRun * step) {
            const std::uint8_t *p = row + 4 * x;
            const std::uint32_t value = loadPixel(p);
            bool flat;
            if (step == 1) {
                const std::uint64_t pair = std::uint64_t(value) * 0x1'0000'0001u;
                std::uint64_t w[4];
                std::memcpy(w, p, sizeof w);
                flat = ((w[0] ^ pair) | (w[1] ^ pair) | (w[2] ^ pair) | (w[3] ^ pair)) == 0;
            } else {
                flat = true;
                for (std::int64_t k = 1; k < kFlatRun; ++k)
                    flat = flat && loadPixel(p + 4 * k * step) == value;
            }
            if (flat) {
                const std::uint32_t key = withAlpha ? alphaKey(p[0], p[1], p[2], p[3]) : opaqueKey(p[0], p[1], p[2]);
                votes[key].cast(value, std::uint32_t(kFlatRun));
            }
        }
    }
}

// Counts and channel sums per key, and the votes of its flat samples. Without alpha every
// sampled alpha is 255, so the alpha sum is 255 × count and holds the count: a bucket is the four
// channel sums, one vector add per pixel. (The sampling step keeps every sum below 2^32.)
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
    ZeroedArray<Vote> votes(keys);
    voteFlatRuns<withAlpha>(pixels, width, height, bytesPerRow, step, votes);
    std::vector<Entry> entries;
    for (std::size_t key = 0; key < keys; ++key) {
        const U4x32 sum = sums[key];
        const std::uint32_t count = withAlpha ? counts[key] : sum[3] / 255;
        if (count == 0)
            continue;
        const float n = float(count);
        entries.push_back({{float(sum[0]) / n, float(sum[1]) / n, float(sum[2]) / n, float(sum[3]) / n}, n,
                           votes[key].candidate, float(votes[key].margin)});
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
