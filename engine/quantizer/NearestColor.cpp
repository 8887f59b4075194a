#include "engine/quantizer/NearestColor.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <numeric>

namespace velmora::ColorQuantizer {

NearestColor::NearestColor(std::span<const Float4> palette, std::size_t begin, std::size_t end)
    : m_palette(palette)
{
    end = std::min(end, palette.size());
    begin = std::min(begin, end);
    float widest = -1;
    for (int c = 0; c < 4; ++c) {
        float lo = std::numeric_limits<float>::max();
        float hi = std::numeric_limits<float>::lowest();
        for (std::size_t i = begin; i < end; ++i) {
            lo = std::min(lo, palette[i][c]);
            hi = std::max(hi, palette[i][c]);
        }
        if (hi - lo > widest) {
            widest = hi - lo;
            m_axis = c;
        }
    }
    std::vector<int> order(end - begin);
    std::iota(order.begin(), order.end(), int(begin));
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return palette[a][m_axis] < palette[b][m_axis]; });
    m_count = std::ptrdiff_t(order.size());
    // Padding on both ends lets every four-colour block be loaded whole; padded colours are
    // infinitely far away.
    const std::size_t padded = order.size() + 2 * kPad;
    for (auto &channel : m_channels)
        channel.assign(padded, kFar);
    m_index.assign(padded, INT_MAX);
    m_key.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Float4 &color = palette[std::size_t(order[k])];
        m_key.push_back(color[m_axis]);
        for (int c = 0; c < 4; ++c)
            m_channels[c][k + kPad] = color[c];
        m_index[k + kPad] = order[k];
    }
    for (int v = 0; v <= 256; ++v)
        m_start[std::size_t(v)] = std::int16_t(std::lower_bound(m_key.begin(), m_key.end(), float(v)) - m_key.begin());
}

void NearestColor::candidatesIn(const Float4 &lo, const Float4 &hi, std::vector<std::uint8_t> &out) const
{
    out.clear();
    if (m_count == 0)
        return;
    Float4 centre;
    for (int c = 0; c < 4; ++c)
        centre[c] = (lo[c] + hi[c]) / 2;
    const int nearIndex = find(centre);
    const Float4 &near = m_palette[std::size_t(nearIndex)];
    // The squared distance from `near` to any point of the box is at most `farthest`.
    float farthest = 0;
    for (int c = 0; c < 4; ++c) {
        const float far = std::max(std::abs(near[c] - lo[c]), std::abs(near[c] - hi[c]));
        farthest += far * far;
    }
    // Float distances are within a few parts in 10^7 of the exact ones, and the test below
    // (terms up to 2^18) within a tenth.
    const float margin = 1e-5f * (2 * farthest + 1) + 0.5f;
    // A colour farther from the box than that along the sorted axis is farther everywhere.
    const float reach = std::sqrt(farthest + margin) + 1.0f;
    const std::ptrdiff_t first =
        std::lower_bound(m_key.begin(), m_key.end(), lo[m_axis] - reach) - m_key.begin();
    const std::ptrdiff_t last =
        std::upper_bound(m_key.begin(), m_key.end(), hi[m_axis] + reach) - m_key.begin();
    // |q - c|² - |q - near|² is linear in q, so its least value over the box is at the corner
    // the slope 2 (near - c) points away from; a colour whose least value exceeds the margin
    // is farther than `near` everywhere in the box.
    std::array<std::uint64_t, 4> kept {};
    kept[std::size_t(nearIndex) >> 6] |= std::uint64_t(1) << (nearIndex & 63);
    for (std::ptrdiff_t k = first; k < last; k += 4) {
        const std::size_t at = std::size_t(k) + kPad;
        V4 lead = splat(0);
        for (int c = 0; c < 4; ++c) {
            V4 v;
            std::memcpy(&v, &m_channels[c][at], sizeof v);
            const V4 p = splat(near[c]);
            const V4 slope = 2.0f * (p - v);
            const V4 corner = slope > 0 ? splat(lo[c]) : splat(hi[c]);
            lead += slope * corner + v * v - p * p;
        }
        for (int lane = 0; lane < 4 && k + lane < last; ++lane) {
            if (lead[lane] <= margin) {
                const int index = m_index[at + std::size_t(lane)];
                kept[std::size_t(index) >> 6] |= std::uint64_t(1) << (index & 63);
            }
        }
    }
    for (std::size_t word = 0; word < kept.size(); ++word)
        for (std::uint64_t bits = kept[word]; bits != 0; bits &= bits - 1)
            out.push_back(std::uint8_t(word * 64 + std::size_t(std::countr_zero(bits))));
}

} // namespace velmora::ColorQuantizer
