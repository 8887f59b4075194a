#pragma once

// What several stages of the quantizer share: a pixel read as one 32-bit value, the histogram and
// cache keys of a colour, the squared colour distance, and four-float SIMD vectors whose lane-wise
// arithmetic matches the scalar code bit for bit.

#include "engine/ColorQuantizerInternals.h"

#include <cstdint>
#include <cstring>

namespace velmora::ColorQuantizer {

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

} // namespace velmora::ColorQuantizer
