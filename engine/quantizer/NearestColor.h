#pragma once

#include "engine/ColorQuantizerInternals.h"
#include "engine/quantizer/PixelVector.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace velmora::ColorQuantizer {

// Nearest colour of palette[begin, end): smallest squared distance, the lowest index among equal
// distances, i.e. exactly what a front-to-back scan with a strict comparison finds. The colours
// are kept sorted along their widest channel and the search walks outwards from the query's
// position in that order, four colours at a time, stopping on each side once that channel's
// difference alone exceeds the best distance so far. Float addition of non-negative terms never
// decreases, so a colour skipped that way is strictly farther than the best and the answer is
// unchanged.
class NearestColor
{
public:
    NearestColor(std::span<const Float4> palette, std::size_t begin, std::size_t end);

    int find(const Float4 &q, int hint = -1) const { return find(toVector(q), hint); }

    // `hint` (a palette index inside the range, or -1) is tried first; a near colour found at
    // once lets the walk stop early.
    int find(V4 q, int hint = -1) const
    {
        float best = std::numeric_limits<float>::infinity();
        int bestIndex = INT_MAX;
        if (hint >= 0) {
            best = distance(toFloat4(q), m_palette[std::size_t(hint)]);
            bestIndex = hint;
        }
        const float qa = q[m_axis];
        std::ptrdiff_t up;
        if (qa >= 0 && qa < 256) {
            up = m_start[std::size_t(qa)];
            while (up < m_count && m_key[std::size_t(up)] < qa)
                ++up;
        } else {
            up = std::lower_bound(m_key.begin(), m_key.end(), qa) - m_key.begin();
        }
        std::ptrdiff_t down = up - 1;
        bool goUp = up < m_count;
        bool goDown = down >= 0;
        const V4 q0 = splat(q[0]), q1 = splat(q[1]), q2 = splat(q[2]), q3 = splat(q[3]);
        // Colours at sorted positions first ... first + 3.
        const auto consider = [&](std::ptrdiff_t first) {
            const std::size_t at = std::size_t(first + kPad);
            V4 c0, c1, c2, c3;
            std::memcpy(&c0, &m_channels[0][at], sizeof c0);
            std::memcpy(&c1, &m_channels[1][at], sizeof c1);
            std::memcpy(&c2, &m_channels[2][at], sizeof c2);
            std::memcpy(&c3, &m_channels[3][at], sizeof c3);
            const V4 d0 = q0 - c0, d1 = q1 - c1, d2 = q2 - c2, d3 = q3 - c3;
            const V4 d = d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3;
            if (std::min(std::min(d[0], d[1]), std::min(d[2], d[3])) > best)
                return;
            for (int lane = 0; lane < 4; ++lane) {
                const int index = m_index[at + std::size_t(lane)];
                if (d[lane] < best || (d[lane] == best && index < bestIndex)) {
                    best = d[lane];
                    bestIndex = index;
                }
            }
        };
        while (goUp || goDown) {
            if (goUp) {
                const float d = m_key[std::size_t(up)] - qa;
                if (d * d > best) {
                    goUp = false;
                } else {
                    consider(up);
                    up += 4;
                    goUp = up < m_count;
                }
            }
            if (goDown) {
                const float d = qa - m_key[std::size_t(down)];
                if (d * d > best) {
                    goDown = false;
                } else {
                    consider(down - 3);
                    down -= 4;
                    goDown = down >= 0;
                }
            }
        }
        return bestIndex;
    }

    // The colours that can be the nearest one for a query inside the box lo...hi (per channel),
    // in ascending palette index. A colour is left out only when, everywhere in the box, it is
    // farther than the colour nearest to the box's centre by more than float rounding can
    // account for, so a search among the colours returned, in that order, finds exactly what
    // find() finds for any query in the box.
    void candidatesIn(const Float4 &lo, const Float4 &hi, std::vector<std::uint8_t> &out) const;

private:
    static constexpr std::size_t kPad = 4;
    static constexpr float kFar = 1e30f; // squared, overflows to infinity

    std::span<const Float4> m_palette;
    int m_axis = 0;
    std::ptrdiff_t m_count = 0;
    std::vector<float> m_key;                    // the axis channel, ascending
    std::array<std::vector<float>, 4> m_channels; // colours in that order, one array per channel
    std::vector<int> m_index;                    // their palette indices
    std::array<std::int16_t, 257> m_start{};     // first position whose key is at least v
};

} // namespace velmora::ColorQuantizer
