// Weighted median cut over the histogram entries.

#include "engine/ColorQuantizerInternals.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace velmora::ColorQuantizer {

namespace {

// A stable sort of entries by one colour channel, without moving 20-byte entries around while
// comparing: each entry's channel value and position are packed into one 64-bit key, the keys
// are sorted, and the entries are gathered once. Positions make every key distinct, so any sort
// of the keys yields exactly the stable order.
class AxisSorter
{
public:
    void sort(std::span<Entry> run, int axis)
    {
        if (run.size() <= 16) {
            for (std::size_t i = 1; i < run.size(); ++i) {
                const Entry moving = run[i];
                std::size_t j = i;
                for (; j > 0 && moving.color[axis] < run[j - 1].color[axis]; --j)
                    run[j] = run[j - 1];
                run[j] = moving;
            }
            return;
        }
        m_keys.resize(run.size());
        for (std::size_t i = 0; i < run.size(); ++i)
            m_keys[i] = std::uint64_t(orderedBits(run[i].color[axis])) << 32 | i;
        if (run.size() < 512)
            std::sort(m_keys.begin(), m_keys.end());
        else
            radixSortByValue();
        m_gathered.resize(run.size());
        for (std::size_t i = 0; i < run.size(); ++i)
            m_gathered[i] = run[std::uint32_t(m_keys[i])];
        std::copy(m_gathered.begin(), m_gathered.end(), run.begin());
    }

private:
    // Stable LSD radix sort on the value half of the keys, 11 bits at a time; the positions
    // start out ascending, so the result equals sorting the whole keys.
    void radixSortByValue()
    {
        const std::size_t n = m_keys.size();
        m_spare.resize(n);
        for (const int shift : {32, 43, 54}) {
            std::array<std::uint32_t, 2048> counts{};
            for (const std::uint64_t key : m_keys)
                ++counts[(key >> shift) & 2047];
            if (counts[(m_keys[0] >> shift) & 2047] == n)
                continue; // every key has this digit: the pass would change nothing
            std::uint32_t offset = 0;
            for (std::uint32_t &count : counts)
                offset += std::exchange(count, offset);
            for (const std::uint64_t key : m_keys)
                m_spare[counts[(key >> shift) & 2047]++] = key;
            m_keys.swap(m_spare);
        }
    }

    // Float bits reordered so that unsigned comparison follows the value (−0 counts as +0).
    static std::uint32_t orderedBits(float value)
    {
        value += 0.0f;
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return (bits & 0x8000'0000u) ? ~bits : bits | 0x8000'0000u;
    }

    std::vector<std::uint64_t> m_keys;
    std::vector<std::uint64_t> m_spare;
    std::vector<Entry> m_gathered;
};

} // namespace

Box makeBox(std::span<const Entry> entries, std::int64_t lo, std::int64_t hi)
{
    Box box;
    box.lo = lo;
    box.hi = hi;
    if (hi <= lo)
        return box;
    float total = 0;
    Float4 sum{};
    for (std::int64_t i = lo; i < hi; ++i) {
        const Entry &e = entries[std::size_t(i)];
        total += e.weight;
        for (int c = 0; c < 4; ++c)
            sum[c] += e.weight * e.color[c];
    }
    const float divisor = std::max(total, 1.0f);
    for (int c = 0; c < 4; ++c)
        box.mean[c] = sum[c] / divisor;
    Float4 variance{};
    for (std::int64_t i = lo; i < hi; ++i) {
        const Entry &e = entries[std::size_t(i)];
        for (int c = 0; c < 4; ++c) {
            const float d = e.color[c] - box.mean[c];
            variance[c] += e.weight * (d * d);
        }
    }
    box.variance = variance;
    box.score = hi - lo < 2 ? 0.0f : variance[0] + variance[1] + variance[2] + variance[3];
    return box;
}

std::vector<Float4> medianCut(std::span<Entry> entries, int maxColors)
{
    AxisSorter sorter;
    std::vector<Box> boxes{makeBox(entries, 0, std::int64_t(entries.size()))};
    while (boxes.size() < std::size_t(maxColors)) {
        std::size_t chosen = boxes.size();
        float bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].score > bestScore) {
                bestScore = boxes[i].score;
                chosen = i;
            }
        }
        if (chosen == boxes.size())
            break;
        const Box box = boxes[chosen];
        int axis = 0;
        for (int c = 1; c < 4; ++c) {
            if (box.variance[c] > box.variance[axis])
                axis = c;
        }
        const auto first = entries.begin() + box.lo;
        sorter.sort(entries.subspan(std::size_t(box.lo), std::size_t(box.hi - box.lo)), axis);
        // The first entry past the mean among lo + 1 ... hi - 2, else hi - 1; the run is sorted, so
        // that is an upper bound search.
        std::int64_t split = box.lo + 1;
        if (box.hi - 1 > box.lo + 1) {
            const float mean = box.mean[axis];
            split = std::upper_bound(first + 1, entries.begin() + (box.hi - 1), mean,
                                     [axis](float m, const Entry &e) { return m < e.color[axis]; })
                - entries.begin();
        }
        boxes[chosen] = makeBox(entries, box.lo, split);
        boxes.push_back(makeBox(entries, split, box.hi));
    }
    std::vector<Float4> palette;
    palette.reserve(boxes.size());
    for (const Box &box : boxes)
        palette.push_back(box.mean);
    return palette;
}

} // namespace velmora::ColorQuantizer
