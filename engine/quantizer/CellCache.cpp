/*
 * Works out, on a cell's first visit, which palette colours could be nearest to a target in it,
 * and records them in one of three forms, by their number, for later lookups.
 */
#include "engine/quantizer/CellCache.h"

#include <algorithm>

namespace velmora::ColorQuantizer {

std::uint32_t CellCache::fill(std::uint32_t key, V4i k)
{
    Float4 lo, hi;
    for (int c = 0; c < 4; ++c) {
        const int shift = c < 3 ? m_colourShift : m_alphaShift;
        const int low = (k[c] >> shift) << shift;
        lo[c] = float(low);
        // The bound is the next cell's start because targets can have fractions: with shift 3, 203
        // gives 200 to 208.
        hi[c] = float(std::min(low + (1 << shift), 255));
    }
    if (m_opaque)
        lo[3] = hi[3] = 255.0f;
    m_search.candidatesIn(lo, hi, m_scratch);
    std::uint32_t slot;
    const std::size_t n = m_scratch.size();
    if (n == 1) {
        m_first[key] = m_scratch[0];
        m_single[key >> 6] |= std::uint64_t(1) << (key & 63);
        return kSingleFlag | m_scratch[0];
    }
    if (n <= 3) {
        // Candidates 5 and 9 pack as 5, 9, 9. kInline keeps the slot non-zero even for low
        // indices, since find() takes 0 as not met.
        slot = kInline | std::uint32_t(m_scratch[0]) | std::uint32_t(m_scratch[1]) << 8
            | std::uint32_t(m_scratch[n - 1]) << 16;
    } else {
        slot = kPooled | std::uint32_t(m_pool.size()); // the pool stays far below 2^31 bytes
        m_pool.push_back(std::uint8_t(n - 1));
        m_pool.insert(m_pool.end(), m_scratch.begin(), m_scratch.end());
    }
    m_slots[key] = slot;
    return slot;
}

} // namespace velmora::ColorQuantizer
