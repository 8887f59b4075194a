#pragma once

// The quantizer's stages, exposed for its tests and benchmarks (each lives in engine/quantizer/,
// in the file named after it). Everything else calls ColorQuantizer::quantize.

#include "engine/QuantizedImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora::ColorQuantizer {

// A premultiplied colour, R, G, B, A in 0...255.
using Float4 = std::array<float, 4>;

// Histogram and cache keys: 6 bits of R, G and B; with alpha 5 bits of each and 4 of alpha.
constexpr int kOpaqueKeyBits = 18;
constexpr int kAlphaKeyBits = 19;

// One histogram bucket: the mean of its sampled pixels and how many there were, and the pixel
// value a majority vote of its flat samples (runs of eight equal samples in a row) names, with the
// vote's margin: a lower bound of how many samples hold that value. A value that more than half
// of the votes are for is always the one named.
struct Entry
{
    Float4 color{};
    float weight = 0;
    std::uint32_t majority = 0; // four premultiplied bytes, as in the raster
    float majorityWeight = 0;
};

// What the entries a palette slot took in a k-means step hold: their weight, and the largest
// majority among them. Each pixel value lives in one bucket, so a value that more than half of
// the slot's samples hold (a flat colour of a screenshot) is that largest majority.
struct SlotMajority
{
    float weight = 0;
    std::uint32_t pixel = 0;
    float pixelWeight = 0; // at least this many of the slot's samples are `pixel`

    // Most of the slot's samples are this one pixel value.
    bool dominates() const { return pixelWeight > weight / 2; }
};

// Entries [lo, hi) considered one colour during median cut. `variance` is the weighted sum of
// squared deviations per channel (not divided by the weight); `score` is their sum, or 0 for
// fewer than two entries.
struct Box
{
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    Float4 mean{};
    Float4 variance{};
    float score = 0;
};

// A direct palette when the raster holds at most `maxColors` distinct pixel values.
std::optional<QuantizedImage> exactPalette(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                                           std::int64_t bytesPerRow, int maxColors);

// Which alpha values the raster holds: 255, 0, anything between.
struct AlphaSurvey
{
    bool opaque = false;
    bool transparent = false;
    bool partial = false;
};

AlphaSurvey surveyAlpha(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                        std::int64_t bytesPerRow);

// Histogram entries of the raster, in increasing key order (18-bit keys, or 19 with alpha).
// hasAlpha false promises that every alpha is 255 (the alpha survey found no other value).
std::vector<Entry> histogramEntries(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                                    std::int64_t bytesPerRow, bool hasAlpha);

Box makeBox(std::span<const Entry> entries, std::int64_t lo, std::int64_t hi);
// Reorders `entries` (each box's run is sorted along its split axis).
std::vector<Float4> medianCut(std::span<Entry> entries, int maxColors);
// One k-means step over the entries; with `majorities`, also what each slot's entries hold.
void refine(std::vector<Float4> &palette, std::span<const Entry> entries,
            std::vector<SlotMajority> *majorities = nullptr);
double paletteError(std::span<const Float4> palette, std::span<const Entry> entries);

// Rounds, snaps, deduplicates and orders the refined colours and reserves the transparent and
// opaque slots (the final premultiplied palette the remap works with). A slot whose samples are
// mostly one pixel value (its entry in `majorities`, from the last k-means step) takes that value
// exactly instead of its rounded mean.
std::vector<Float4> finalPalette(std::span<const Float4> refined, int maxColors, bool hasAlpha,
                                 bool hasTransparent, bool hasOpaque,
                                 std::span<const SlotMajority> majorities = {});

// The straight colour a premultiplied palette colour is written as.
QuantizedImage::Color straightColor(const Float4 &premultiplied);

// How many bands a remap of `height` rows runs as on the active processors.
int remapBandCount(std::int64_t height);

std::vector<std::uint8_t> remap(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                                std::int64_t bytesPerRow, std::span<const Float4> palette, bool hasAlpha,
                                int keyBits, float dither);

// What all bands of one remap share; read-only apart from each band's own rows of `indices`.
struct RemapInput
{
    const std::uint8_t *pixels = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytesPerRow = 0;
    std::span<const Float4> palette;
    bool hasAlpha = false;
    int keyBits = 18;
    float dither = 0;
    std::uint8_t *indices = nullptr;
};

// One band of the remap: its own colour caches and error rows, no shared mutable state.
class RemapBand
{
public:
    // `opaqueSlots`: 2^18 zeroed slots for its opaque colour cache, or null for slots of its own.
    explicit RemapBand(const RemapInput &input, std::uint32_t *opaqueSlots = nullptr)
        : m_input(input)
        , m_opaqueSlots(opaqueSlots)
    { }

    // Remaps rows [rowBegin, rowEnd), error diffusion starting afresh at rowBegin.
    void run(std::int64_t rowBegin, std::int64_t rowEnd);

private:
    const RemapInput &m_input;
    std::uint32_t *m_opaqueSlots;
};

} // namespace velmora::ColorQuantizer
