#pragma once

#include "engine/quantizer/NearestColor.h"
#include "engine/quantizer/PixelVector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora::ColorQuantizer {

// The remap's colour cache: for each cell of reduced-precision colours (the key), the palette
// colours that can be the nearest one for some target inside that cell, found the first time a
// target falls into it. A target is compared with its cell's colours only, so it gets exactly
// the colour a search of the whole range gives it, whatever other targets met the cell before.
// Cells of one colour (most) answer from a byte and a bit, so that the common case stays within
// a core's L2 cache; two or three colours live in a 32-bit slot, longer lists in a pool.
class CellCache
{
public:
    // `colourBits` and `alphaBits` are the bits a key keeps of each colour channel and of alpha
    // (0 alpha bits: every target is opaque).
    // `slots` (2^(3 colourBits + alphaBits) zeroed slots, kept by the caller) or, when null, slots
    // of its own.
    CellCache(const NearestColor &search, std::span<const V4> colors, int colourBits, int alphaBits,
        std::uint32_t *slots = nullptr)
        : m_search(search)
        , m_colors(colors)
        , m_colourShift(8 - colourBits)
        , m_alphaShift(8 - alphaBits)
        , m_opaque(alphaBits == 0)
        , m_ownSlots(slots ? 0 : std::size_t(1) << (3 * colourBits + alphaBits))
        , m_slots(slots ? slots : m_ownSlots.data())
        , m_first(std::size_t(1) << (3 * colourBits + alphaBits))
        , m_single((std::size_t(1) << (3 * colourBits + alphaBits)) / 64)
    { }

    // `integerParts` are the target's channels truncated, from which its cell's `key` was made.
    std::uint8_t find(std::uint32_t key, V4i integerParts, V4 target)
    {
        const std::uint64_t bit = std::uint64_t(1) << (key & 63);
        if (m_single[key >> 6] & bit)
            return m_first[key];
        std::uint32_t slot = m_slots[key];
        if (slot == 0) {
            slot = fill(key, integerParts);
            if (slot & kSingleFlag)
                return std::uint8_t(slot);
        }
        if (!(slot & kPooled)) {
            // Three indices, ascending (repeated when the cell has fewer colours): the earliest
            // of the nearest wins, without a branch to mispredict.
            const std::uint8_t i0 = std::uint8_t(slot), i1 = std::uint8_t(slot >> 8),
                               i2 = std::uint8_t(slot >> 16);
            const float d0 = distanceTo(target, i0), d1 = distanceTo(target, i1), d2 = distanceTo(target, i2);
            std::uint8_t best = d1 < d0 ? i1 : i0;
            const float bestDistance = d1 < d0 ? d1 : d0;
            return d2 < bestDistance ? i2 : best;
        }
        const std::uint8_t *list = m_pool.data() + (slot & ~kPooled);
        const int count = list[0] + 1;
        std::uint8_t best = list[1];
        float bestDistance = distanceTo(target, best);
        for (int n = 2; n <= count; ++n) {
            const float d = distanceTo(target, list[n]);
            if (d < bestDistance) {
                bestDistance = d;
                best = list[n];
            }
        }
        return best;
    }

private:
    static constexpr std::uint32_t kInline = 1u << 24; // three indices in the low bytes
    static constexpr std::uint32_t kSingleFlag = 1u << 30; // fill()'s answer for a cell of one colour
    static constexpr std::uint32_t kPooled = 1u << 31; // an offset into m_pool

    // The same float arithmetic as every other distance here, in the same order.
    float distanceTo(V4 target, std::uint8_t index) const
    {
        const V4 d = target - m_colors[index];
        return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3];
    }

    // Finds the colours of the cell `key` (whose target had the integer parts `k`) and keeps them.
    std::uint32_t fill(std::uint32_t key, V4i k);

    const NearestColor &m_search;
    std::span<const V4> m_colors;
    int m_colourShift;
    int m_alphaShift;
    bool m_opaque;
    // The small tables are plain vectors, not fresh pages from the kernel: each band would pay
    // page faults and, on release, a TLB shootdown across the pool's threads. The opaque cache's
    // slots, a megabyte a band of which a screenshot touches a few pages, come from the remap:
    // one mapping for all bands.
    std::vector<std::uint32_t> m_ownSlots;
    std::uint32_t *m_slots; // cells of two or more colours; 0 while not met
    std::vector<std::uint8_t> m_first; // the colour of a cell with one
    std::vector<std::uint64_t> m_single; // a bit per cell: it has one colour, in m_first
    std::vector<std::uint8_t> m_pool; // per long list: count - 1, then the indices
    std::vector<std::uint8_t> m_scratch;
};

} // namespace velmora::ColorQuantizer
