// The direct palette of a raster with few distinct pixel values.

#include "engine/ColorQuantizerInternals.h"
#include "engine/quantizer/PixelVector.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <span>

namespace velmora::ColorQuantizer {

// Numbers the distinct pixel values as they appear while writing the indices, then renumbers them
// by alpha. Gives none as soon as one value more than maxColors turns up, so an image with many
// colours usually costs only its first rows.
std::optional<QuantizedImage> exactPalette(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                                           std::int64_t bytesPerRow, int maxColors)
{
    maxColors = std::clamp(maxColors, 1, 256); // indices are bytes
    // Open addressing over at most 256 values.
    constexpr unsigned kSlots = 1024;
    std::array<std::uint32_t, kSlots> keys{};
    std::array<std::int16_t, kSlots> slots;
    // A free slot is marked here and not in `keys`, because 0 is a valid pixel value (fully
    // transparent).
    slots.fill(-1);
    // The distinct values in order of first appearance (a count on the stack, not a vector: the
    // loop over runs of equal pixels keeps it in a register).
    std::array<std::uint32_t, 256> values;
    std::size_t distinct = 0;

    QuantizedImage image;
    image.width = width;
    image.height = height;
    std::vector<std::uint8_t> &indices = image.indices;
    indices.reserve(std::size_t(width) * std::size_t(height));

    std::uint32_t last = 0;
    std::uint8_t lastIndex = 0;
    // Without this flag a first pixel of value 0 would equal the initial `last` and get index 0
    // without ever being stored as a colour.
    bool haveLast = false;
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t *row = pixels + y * bytesPerRow;
        const std::size_t base = indices.size();
        // Stays within the capacity reserved above, so growing row by row never moves the indices.
        indices.resize(base + std::size_t(width));
        std::uint8_t *out = indices.data() + base;
        for (std::int64_t x = 0; x < width; ++x) {
            const std::uint32_t v = loadPixel(row + 4 * x);
            if (v != last || !haveLast) {
                // The top 10 bits of the 32-bit product give 0 to 1023, so the shift must change
                // together with kSlots.
                unsigned h = (v * 0x9E3779B1u) >> 22;
                // Ends at the value or at a free slot; at most 256 of the 1024 slots are ever
                // taken, so there is always a free one.
                while (slots[h] >= 0 && keys[h] != v)
                    h = (h + 1) & (kSlots - 1);
                if (slots[h] < 0) {
                    // Tested before storing, which also keeps `distinct` within the 256 entries of
                    // `values`.
                    if (distinct == std::size_t(maxColors))
                        return std::nullopt;
                    keys[h] = v;
                    slots[h] = std::int16_t(distinct);
                    values[distinct++] = v;
                }
                last = v;
                lastIndex = std::uint8_t(slots[h]);
                haveLast = true;
            }
            out[x] = lastIndex;
        }
    }

    std::vector<Float4> colors;
    colors.reserve(distinct);
    for (const std::uint32_t v : std::span(values).first(distinct)) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        colors.push_back({float(b[0]), float(b[1]), float(b[2]), float(b[3])});
    }
    std::vector<int> order(colors.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so colours of equal alpha keep their order of appearance; an opaque image therefore
    // needs no renumbering.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return colors[a][3] < colors[b][3]; });

    std::array<std::uint8_t, 256> renumber{};
    bool identity = true;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // `order` maps new to old and this is its inverse: alphas 255, 0, 128 give order 1, 2, 0,
        // so old index 0 becomes 2.
        renumber[std::size_t(order[i])] = std::uint8_t(i);
        identity = identity && order[i] == int(i);
    }
    if (!identity) {
        for (std::uint8_t &index : indices)
            index = renumber[index];
    }
    image.palette.reserve(order.size());
    for (const int i : order)
        image.palette.push_back(straightColor(colors[std::size_t(i)]));
    image.meanSquaredError = 0;
    image.isExact = true;
    return image;
}

} // namespace velmora::ColorQuantizer
