#include "engine/ColorQuantizer.h"

#include "engine/ColorQuantizerInternals.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace velmora::ColorQuantizer {

namespace {

constexpr double kSampleBudget = 12'000'000.0;   // histogram work is capped at about this many pixels
constexpr std::size_t kManyEntries = 60'001;     // from here on, one refinement pass instead of three
constexpr std::int64_t kRowsPerBandMinimum = 96; // a remap band covers at least this many rows
constexpr float kErrorLimit = 24.0f;             // diffused error per channel is clamped to ±this
constexpr int kOpaqueKeyBits = 18;
constexpr int kAlphaKeyBits = 19;

inline std::uint32_t loadPixel(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::uint32_t opaqueKey(unsigned r, unsigned g, unsigned b)
{
    return (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
}

inline std::uint32_t alphaKey(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return (r >> 3) << 14 | (g >> 3) << 9 | (b >> 3) << 4 | (a >> 4);
}

// Squared distance over all four channels, summed R, G, B, A in that order.
inline float distance(const Float4 &p, const Float4 &q)
{
    const float d0 = p[0] - q[0];
    const float d1 = p[1] - q[1];
    const float d2 = p[2] - q[2];
    const float d3 = p[3] - q[3];
    return d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3;
}

// Four floats in one SIMD register. Lane-wise arithmetic rounds exactly like the scalar
// operations it replaces, so the vector paths compute bit-identical values.
typedef float V4 __attribute__((vector_size(16)));
typedef std::int32_t V4i __attribute__((vector_size(16)));
typedef std::uint8_t U4 __attribute__((vector_size(4)));

inline V4 toVector(const Float4 &f)
{
    V4 v;
    std::memcpy(&v, f.data(), sizeof v);
    return v;
}

inline Float4 toFloat4(V4 v)
{
    Float4 f;
    std::memcpy(f.data(), &v, sizeof v);
    return f;
}

inline V4 pixelVector(const std::uint8_t *p)
{
    U4 bytes;
    std::memcpy(&bytes, p, 4);
    return __builtin_convertvector(bytes, V4);
}

inline V4 splat(float v) { return V4{v, v, v, v}; }

// std::clamp(v, lo, hi) per lane: `v < lo ? lo : hi < v ? hi : v`.
inline V4 clampVector(V4 v, V4 lo, V4 hi)
{
    const V4 raised = (lo > v) ? lo : v;
    return (hi < raised) ? hi : raised;
}

inline bool allZero(V4 v)
{
    const V4i zero = (v == V4{});
    return (zero[0] & zero[1] & zero[2] & zero[3]) != 0;
}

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
    NearestColor(std::span<const Float4> palette, std::size_t begin, std::size_t end)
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
    void candidatesIn(const Float4 &lo, const Float4 &hi, std::vector<std::uint8_t> &out) const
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

struct AlphaSurvey
{
    bool opaque = false;
    bool transparent = false;
    bool partial = false;
};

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

QuantizedImage::Color straightColor(const Float4 &c)
{
    if (!(c[3] > 0))
        return {0, 0, 0, 0};
    const auto channel = [&](float v) {
        const float s = std::round(v * 255.0f / c[3]);
        return std::uint8_t(std::clamp(s, 0.0f, 255.0f));
    };
    return {channel(c[0]), channel(c[1]), channel(c[2]), std::uint8_t(c[3])};
}

std::optional<QuantizedImage> exactPalette(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                                           std::int64_t bytesPerRow, int maxColors)
{
    maxColors = std::clamp(maxColors, 1, 256); // indices are bytes
    // Open addressing over at most 256 values.
    constexpr unsigned kSlots = 1024;
    std::array<std::uint32_t, kSlots> keys{};
    std::array<std::int16_t, kSlots> slots;
    slots.fill(-1);
    std::vector<std::uint32_t> values;
    values.reserve(std::size_t(maxColors));

    QuantizedImage image;
    image.width = width;
    image.height = height;
    std::vector<std::uint8_t> &indices = image.indices;
    indices.reserve(std::size_t(width) * std::size_t(height));

    std::uint32_t last = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t *row = pixels + y * bytesPerRow;
        const std::size_t base = indices.size();
        indices.resize(base + std::size_t(width));
        std::uint8_t *out = indices.data() + base;
        for (std::int64_t x = 0; x < width; ++x) {
            const std::uint32_t v = loadPixel(row + 4 * x);
            if (!haveLast || v != last) {
                unsigned h = (v * 0x9E3779B1u) >> 22;
                while (slots[h] >= 0 && keys[h] != v)
                    h = (h + 1) & (kSlots - 1);
                if (slots[h] < 0) {
                    if (values.size() == std::size_t(maxColors))
                        return std::nullopt;
                    keys[h] = v;
                    slots[h] = std::int16_t(values.size());
                    values.push_back(v);
                }
                last = v;
                lastIndex = std::uint8_t(slots[h]);
                haveLast = true;
            }
            out[x] = lastIndex;
        }
    }

    std::vector<Float4> colors;
    colors.reserve(values.size());
    for (const std::uint32_t v : values) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        colors.push_back({float(b[0]), float(b[1]), float(b[2]), float(b[3])});
    }
    std::vector<int> order(colors.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return colors[a][3] < colors[b][3]; });

    std::array<std::uint8_t, 256> renumber{};
    bool identity = true;
    for (std::size_t i = 0; i < order.size(); ++i) {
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

namespace {

typedef std::uint32_t U4x32 __attribute__((vector_size(16)));

// Zero-filled memory for the histogram tables, straight from the kernel: pages the image's
// colours never reach are never touched, so they cost neither time nor memory.
template<typename T>
class ZeroedArray
{
public:
    explicit ZeroedArray(std::size_t count) : m_bytes(count * sizeof(T))
    {
        if (count == 0)
            return;
        void *memory = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<T *>(memory);
    }
    ~ZeroedArray()
    {
        if (m_data)
            munmap(m_data, m_bytes);
    }
    ZeroedArray(const ZeroedArray &) = delete;
    ZeroedArray &operator=(const ZeroedArray &) = delete;

    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }

private:
    std::size_t m_bytes;
    T *m_data = nullptr;
};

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

std::vector<Entry> histogramEntries(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                                    std::int64_t bytesPerRow, bool hasAlpha)
{
    return hasAlpha ? histogram<true>(pixels, width, height, bytesPerRow)
                    : histogram<false>(pixels, width, height, bytesPerRow);
}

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

void refine(std::vector<Float4> &palette, std::span<const Entry> entries)
{
    if (palette.empty())
        return;
    const NearestColor nearest(palette, 0, palette.size());
    std::vector<Float4> sums(palette.size(), Float4{});
    std::vector<float> weights(palette.size(), 0.0f);
    int hint = -1;
    for (const Entry &e : entries) {
        const int i = nearest.find(e.color, hint);
        hint = i;
        for (int c = 0; c < 4; ++c)
            sums[std::size_t(i)][c] += e.weight * e.color[c];
        weights[std::size_t(i)] += e.weight;
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (weights[i] > 0) {
            for (int c = 0; c < 4; ++c)
                palette[i][c] = sums[i][c] / weights[i];
        }
    }
}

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

std::vector<Float4> finalPalette(std::span<const Float4> refined, int maxColors, bool hasAlpha,
                                 bool hasTransparent, bool hasOpaque)
{
    std::vector<Float4> palette;
    palette.reserve(refined.size() + 1);
    for (const Float4 &color : refined) {
        Float4 c;
        for (int i = 0; i < 4; ++i)
            c[i] = std::clamp(std::nearbyint(color[i]), 0.0f, 255.0f);
        if (hasAlpha) {
            if (c[3] >= 250)
                c[3] = 255;
            else if (c[3] <= 4)
                c = {0, 0, 0, 0};
        }
        if (std::find(palette.begin(), palette.end(), c) == palette.end())
            palette.push_back(c);
    }
    std::stable_sort(palette.begin(), palette.end(), [](const Float4 &a, const Float4 &b) { return a[3] < b[3]; });
    constexpr Float4 clear{0, 0, 0, 0};
    if (hasTransparent && !palette.empty() && palette.front() != clear) {
        if (palette.size() < std::size_t(maxColors))
            palette.insert(palette.begin(), clear);
        else
            palette.front() = clear;
    }
    if (hasOpaque && !palette.empty() && palette.back()[3] < 255)
        palette.back()[3] = 255;
    return palette;
}

namespace {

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

    std::uint32_t fill(std::uint32_t key, V4i k)
    {
        Float4 lo, hi;
        for (int c = 0; c < 4; ++c) {
            const int shift = c < 3 ? m_colourShift : m_alphaShift;
            const int low = (k[c] >> shift) << shift;
            lo[c] = float(low);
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

} // namespace

int remapBandCount(std::int64_t height)
{
    if (height < kRowsPerBandMinimum)
        return 1;
    return int(std::max<std::int64_t>(
        1, std::min<std::int64_t>(height / kRowsPerBandMinimum, dispatch::activeProcessorCount())));
}

std::vector<std::uint8_t> remap(const std::uint8_t *pixels, std::int64_t width, std::int64_t height,
                                std::int64_t bytesPerRow, std::span<const Float4> palette, bool hasAlpha,
                                int keyBits, float dither)
{
    std::vector<std::uint8_t> indices(std::size_t(width) * std::size_t(height), 0);
    if (palette.empty())
        return indices;
    const std::int64_t bands = remapBandCount(height);
    const std::int64_t rowsPerBand = (height + bands - 1) / bands;
    const RemapInput input{pixels, width, height, bytesPerRow, palette, hasAlpha, keyBits, dither, indices.data()};
    // Every band's opaque cache slots in one mapping, faulted in only where a band looks.
    ZeroedArray<std::uint32_t> slots(std::size_t(bands) << kOpaqueKeyBits);
    dispatch::concurrentPerform(std::size_t(bands), [&](std::size_t k) {
        const std::int64_t begin = std::int64_t(k) * rowsPerBand;
        const std::int64_t end = std::min(begin + rowsPerBand, height);
        if (begin < end)
            RemapBand(input, &slots[k << kOpaqueKeyBits]).run(begin, end);
    });
    return indices;
}

void RemapBand::run(std::int64_t rowBegin, std::int64_t rowEnd)
{
    const RemapInput &in = m_input;
    const std::span<const Float4> palette = in.palette;
    const std::int64_t width = in.width;
    if (palette.empty() || width <= 0)
        return;

    std::size_t opaqueStart = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (palette[i][3] == 255) {
            opaqueStart = i;
            break;
        }
    }
    const bool hasClear = palette[0] == Float4{0, 0, 0, 0};
    const NearestColor opaqueSearch(palette, opaqueStart, palette.size());
    const NearestColor fullSearch(palette, 0, palette.size());
    std::vector<V4> colors;
    colors.reserve(palette.size());
    for (const Float4 &c : palette)
        colors.push_back(toVector(c));

    // Opaque targets are keyed by 6 bits of R, G and B (18 bits) and only meet the opaque
    // colours; the others by 5 bits of R, G, B and 4 of alpha (19 bits) and meet every colour.
    // The translucent cache is made on the first translucent target, so rasters whose alpha
    // survey found none never pay for it.
    CellCache opaqueCache(opaqueSearch, colors, 6, 0, m_opaqueSlots);
    std::optional<CellCache> translucentCache;

    // Error rows with a guard cell at each end.
    std::vector<V4> rowA(std::size_t(width) + 2, V4{});
    std::vector<V4> rowB(std::size_t(width) + 2, V4{});
    V4 *current = rowA.data() + 1;
    V4 *next = rowB.data() + 1;

    const V4 dither = splat(in.dither);
    const V4 black = splat(0.0f), white = splat(255.0f);
    const V4 lowest = splat(-kErrorLimit), highest = splat(kErrorLimit);
    const V4 ahead = splat(7.0f / 16.0f), behindBelow = splat(3.0f / 16.0f), below = splat(5.0f / 16.0f),
             aheadBelow = splat(1.0f / 16.0f);

    for (std::int64_t y = rowBegin; y < rowEnd; ++y) {
        const std::uint8_t *row = in.pixels + y * in.bytesPerRow;
        std::uint8_t *out = in.indices + y * width;
        const std::int64_t d = (y % 2 == 0) ? 1 : -1;
        std::int64_t x = d > 0 ? 0 : width - 1;

        // The last pixel that arrived without error: an equal one after it maps the same way.
        bool haveMemo = false;
        std::uint32_t memoValue = 0;
        std::uint8_t memoIndex = 0;
        V4 memoError{};

        // The current pixel's error cell, carried in a register from one pixel to the next: the
        // 7/16 share a pixel passes ahead is added here rather than stored and read back.
        V4 carried = current[x];
        for (std::int64_t i = 0; i < width; ++i, x += d) {
            const std::uint8_t *p = row + 4 * x;
            const V4 e = carried;
            carried = current[x + d];
            if (hasClear && p[3] == 0) {
                out[x] = 0;
                continue;
            }
            const bool noIncoming = allZero(e);
            const std::uint32_t value = loadPixel(p);
            std::uint8_t index;
            V4 error;
            if (noIncoming && haveMemo && value == memoValue) {
                index = memoIndex;
                error = memoError;
            } else {
                V4 t = clampVector(pixelVector(p) + e, black, white);
                if (p[3] == 255) {
                    t[3] = 255.0f; // the alpha error is ignored
                    const V4i k = __builtin_convertvector(t, V4i);
                    const std::uint32_t key = opaqueKey(unsigned(k[0]), unsigned(k[1]), unsigned(k[2]));
                    index = opaqueCache.find(key, k, t);
                    error = dither * (t - colors[index]);
                    error[3] = 0.0f;
                } else {
                    if (!translucentCache)
                        translucentCache.emplace(fullSearch, colors, 5, 4);
                    const V4i k = __builtin_convertvector(t, V4i);
                    const std::uint32_t key = alphaKey(unsigned(k[0]), unsigned(k[1]), unsigned(k[2]), unsigned(k[3]));
                    index = translucentCache->find(key, k, t);
                    error = dither * (t - colors[index]);
                }
                error = clampVector(error, lowest, highest);
                if (noIncoming) {
                    haveMemo = true;
                    memoValue = value;
                    memoIndex = index;
                    memoError = error;
                }
            }
            out[x] = index;
            if (!allZero(error)) {
                carried += error * ahead;
                next[x - d] += error * behindBelow;
                next[x] += error * below;
                next[x + d] += error * aheadBelow;
            }
        }
        std::fill(current - 1, current + width + 1, V4{});
        std::swap(current, next);
    }
}

QuantizedImage quantize(const std::uint8_t *premultipliedRGBA, std::int64_t width, std::int64_t height,
                        std::int64_t bytesPerRow, int maxColors, float dither)
{
    QuantizedImage result;
    result.width = width;
    result.height = height;
    if (premultipliedRGBA == nullptr || width <= 0 || height <= 0 || width > INT64_MAX / 4 / height
        || bytesPerRow < 4 * width)
        return result;
    maxColors = std::clamp(maxColors, 2, 256);

    if (auto exact = exactPalette(premultipliedRGBA, width, height, bytesPerRow, maxColors))
        return std::move(*exact);

    const AlphaSurvey alpha = surveyAlpha(premultipliedRGBA, width, height, bytesPerRow);
    const bool hasAlpha = alpha.transparent || alpha.partial;
    const int keyBits = hasAlpha ? kAlphaKeyBits : kOpaqueKeyBits;

    std::vector<Entry> entries = histogramEntries(premultipliedRGBA, width, height, bytesPerRow, hasAlpha);
    std::vector<Float4> refined = medianCut(entries, maxColors);
    const int passes = entries.size() < kManyEntries ? 3 : 1;
    for (int i = 0; i < passes; ++i)
        refine(refined, entries);
    const std::vector<Float4> palette = finalPalette(refined, maxColors, hasAlpha, alpha.transparent, alpha.opaque);
    result.meanSquaredError = paletteError(palette, entries);
    entries = {};

    result.indices = remap(premultipliedRGBA, width, height, bytesPerRow, palette, hasAlpha, keyBits, dither);
    result.palette.reserve(palette.size());
    for (const Float4 &color : palette)
        result.palette.push_back(straightColor(color));
    result.isExact = false;
    return result;
}

} // namespace velmora::ColorQuantizer
