// k-means refinement of the median-cut palette, and the palette's error on the histogram.

#include "engine/ColorQuantizerInternals.h"
#include "engine/quantizer/NearestColor.h"
#include "engine/quantizer/PixelVector.h"

namespace velmora::ColorQuantizer {

// Runs one k-means pass: each entry joins its nearest colour, then each colour moves to the
// weighted mean of its entries. Slot order and palette size stay the same, so majorities[i]
// describes palette[i].
void refine(std::vector<Float4> &palette, std::span<const Entry> entries, std::vector<SlotMajority> *majorities)
{
    if (majorities)
        majorities->assign(palette.size(), {});
    if (palette.empty())
        return;
    // Keeps a span into the palette, so colours may change only after the last find().
    const NearestColor nearest(palette, 0, palette.size());
    std::vector<Float4> sums(palette.size(), Float4{});
    std::vector<float> weights(palette.size(), 0.0f);
    // The previous answer seeds the next search; it affects speed, not the result, since ties
    // still go to the lowest index.
    int hint = -1;
    for (const Entry &e : entries) {
        const int i = nearest.find(e.color, hint);
        hint = i;
        for (int c = 0; c < 4; ++c)
            sums[std::size_t(i)][c] += e.weight * e.color[c];
        weights[std::size_t(i)] += e.weight;
        if (majorities) {
            SlotMajority &slot = (*majorities)[std::size_t(i)];
            // Strict comparison: among equal majority weights the earliest entry wins.
            if (e.majorityWeight > slot.pixelWeight) {
                slot.pixel = e.majority;
                slot.pixelWeight = e.majorityWeight;
            }
        }
    }
    if (majorities) {
        for (std::size_t i = 0; i < palette.size(); ++i)
            (*majorities)[i].weight = weights[i];
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // A colour no entry chose stays put, avoiding 0/0. Weights 3 at 10 and 1 at 30 give 60/4 =
        // 15.
        if (weights[i] > 0) {
            for (int c = 0; c < 4; ++c)
                palette[i][c] = sums[i][c] / weights[i];
        }
    }
}

// Weighted mean squared distance to the nearest colour, divided by 3; a lone entry off by 3 in one
// channel yields 9/3 = 3.
double paletteError(std::span<const Float4> palette, std::span<const Entry> entries)
{
    if (entries.empty() || palette.empty())
        return 0;
    const NearestColor nearest(palette, 0, palette.size());
    double total = 0;
    double weight = 0;
    int hint = -1;
    for (const Entry &e : entries) {
        const int i = nearest.find(e.color, hint);
        hint = i;
        total += double(e.weight) * double(distance(e.color, palette[std::size_t(i)]));
        weight += double(e.weight);
    }
    return total / weight / 3.0;
}

} // namespace velmora::ColorQuantizer
