#include "platform/imageio/LanczosResampler.h"

#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmora::imageio::LanczosResampler {

namespace {

constexpr double kSupport = 3.0;
// Rows per band below which splitting the work costs more than it gains.
constexpr std::size_t kMinRowsPerBand = 16;

double lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-8)
        return 1.0;
    if (x >= kSupport)
        return 0.0;
    const double px = std::numbers::pi * x;
    return kSupport * std::sin(px) * std::sin(px / kSupport) / (px * px);
}

// For each output index, the first input index and the normalised weights of the inputs it draws on.
struct Taps
{
    int width = 0; // weights per output index (the widest window; shorter ones are padded with 0)
    std::vector<int> first;
    std::vector<float> weights;
};

Taps makeTaps(int inSize, int outSize)
{
    const double ratio = double(inSize) / double(outSize);
    const double stretch = std::max(1.0, ratio); // widen the kernel when shrinking
    const double radius = kSupport * stretch;
    Taps taps;
    taps.width = std::min(inSize, int(std::ceil(radius)) * 2 + 1);
    taps.first.resize(outSize);
    taps.weights.assign(std::size_t(outSize) * taps.width, 0.0f);
    std::vector<double> w(taps.width);
    for (int i = 0; i < outSize; ++i) {
        const double center = (i + 0.5) * ratio;
        int lo = std::max(0, int(std::floor(center - radius)));
        int hi = std::min(inSize, int(std::ceil(center + radius)));
        hi = std::min(hi, lo + taps.width);
        double sum = 0.0;
        for (int j = lo; j < hi; ++j) {
            w[j - lo] = lanczos3((j + 0.5 - center) / stretch);
            sum += w[j - lo];
        }
        if (std::abs(sum) < 1e-12) { // cannot happen with a centred window, but stay finite
            lo = std::clamp(int(center), 0, inSize - 1);
            hi = lo + 1;
            w[0] = sum = 1.0;
        }
        // Keep the window inside the input so every output reads exactly taps.width inputs.
        const int start = std::clamp(lo, 0, inSize - taps.width);
        taps.first[i] = start;
        float *out = taps.weights.data() + std::size_t(i) * taps.width;
        for (int j = lo; j < hi; ++j)
            out[j - start] = float(w[j - lo] / sum);
    }
    return taps;
}

std::size_t bandsFor(std::size_t rows)
{
    const std::size_t byWork = std::max<std::size_t>(1, rows / kMinRowsPerBand);
    return std::min<std::size_t>(byWork, std::size_t(std::max(1, dispatch::activeProcessorCount())));
}

template<typename Body>
void forBands(std::size_t rows, const Body &body)
{
    const std::size_t bands = bandsFor(rows);
    dispatch::concurrentPerform(
        bands, [&](std::size_t band) { body(rows * band / bands, rows * (band + 1) / bands); });
}

// The kernels use explicit SIMD so they are vectorised at any optimisation level: the vertical one with
// SSE2 or, where the processor has it, AVX2 (chosen once at run time); the horizontal one through the
// compiler's vector extensions.
using Float4 = float __attribute__((vector_size(16)));

// acc[i] = Σₖ weights[k] · rows[k · stride + i] for i < n: one output row of the vertical pass, still
// at the input width. `Block` handles 8 samples at a time from `i` on and returns where it stopped.
template<typename Block>
void filterColumnsWith(const Block &block, const std::uint8_t *rows, std::size_t stride, const float *weights,
    int taps, float *acc, std::size_t n)
{
    std::size_t i = block(rows, stride, weights, taps, acc, n);
    for (; i < n; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < taps; ++k)
            sum += weights[k] * float(rows[std::size_t(k) * stride + i]);
        acc[i] = sum;
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t columnsAvx2(
    const std::uint8_t *rows, std::size_t stride, const float *weights, int taps, float *acc, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 sum = _mm256_setzero_ps();
        for (int k = 0; k < taps; ++k) {
            const __m128i bytes =
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(rows + std::size_t(k) * stride + i));
            const __m256 samples = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
            sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(weights[k]), samples));
        }
        _mm256_storeu_ps(acc + i, sum);
    }
    return i;
}

std::size_t columnsSse2(
    const std::uint8_t *rows, std::size_t stride, const float *weights, int taps, float *acc, std::size_t n)
{
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
        for (int k = 0; k < taps; ++k) {
            const __m128i bytes =
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(rows + std::size_t(k) * stride + i));
            const __m128i words = _mm_unpacklo_epi8(bytes, zero);
            const __m128 weight = _mm_set1_ps(weights[k]);
            low = _mm_add_ps(low, _mm_mul_ps(weight, _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero))));
            high = _mm_add_ps(high, _mm_mul_ps(weight, _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero))));
        }
        _mm_storeu_ps(acc + i, low);
        _mm_storeu_ps(acc + i + 4, high);
    }
    return i;
}

void filterColumns(
    const std::uint8_t *rows, std::size_t stride, const float *weights, int taps, float *acc, std::size_t n)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        filterColumnsWith(columnsAvx2, rows, stride, weights, taps, acc, n);
    else
        filterColumnsWith(columnsSse2, rows, stride, weights, taps, acc, n);
}
#else
void filterColumns(
    const std::uint8_t *rows, std::size_t stride, const float *weights, int taps, float *acc, std::size_t n)
{
    filterColumnsWith([](const std::uint8_t *, std::size_t, const float *, int, float *,
                          std::size_t) { return std::size_t(0); },
        rows, stride, weights, taps, acc, n);
}
#endif

std::uint8_t toByte(float v)
{
    return std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// One row of C-channel floats (padded by one float past its end) filtered horizontally into bytes.
template<int C>
void filterRow(const float *in, const Taps &taps, int outWidth, std::uint8_t *out)
{
    for (int x = 0; x < outWidth; ++x, out += C) {
        const float *src = in + std::size_t(taps.first[x]) * C;
        const float *w = taps.weights.data() + std::size_t(x) * taps.width;
        if constexpr (C >= 3) {
            Float4 sum = {};
            for (int k = 0; k < taps.width; ++k) {
                Float4 pixel;
                std::memcpy(&pixel, src + k * C, sizeof pixel); // for C = 3 the fourth lane is ignored
                sum += w[k] * pixel;
            }
            for (int c = 0; c < C; ++c)
                out[c] = toByte(sum[c]);
        } else {
            float sum[C] = {};
            for (int k = 0; k < taps.width; ++k)
                for (int c = 0; c < C; ++c)
                    sum[c] += w[k] * src[k * C + c];
            for (int c = 0; c < C; ++c)
                out[c] = toByte(sum[c]);
        }
        if constexpr (C == 2 || C == 4) {
            // Ringing may push a colour above its alpha; premultiplied colour never exceeds it.
            for (int c = 0; c < C - 1; ++c)
                out[c] = std::min(out[c], out[C - 1]);
        }
    }
}

// Vertical pass first, on the input's own bytes and contiguous rows (the costly part, vectorised
// across the row), then the horizontal pass on that one row, band by band of output rows.
template<int C>
void resampleChannels(const Image &source, Image &result)
{
    const int inW = source.width, inH = source.height, outW = result.width, outH = result.height;
    const Taps horizontal = makeTaps(inW, outW);
    const Taps vertical = makeTaps(inH, outH);
    const std::size_t rowSamples = std::size_t(inW) * C;
    forBands(std::size_t(outH), [&](std::size_t begin, std::size_t end) {
        std::vector<float> column(rowSamples + 1, 0.0f);
        for (std::size_t y = begin; y < end; ++y) {
            filterColumns(source.pixels.data() + std::size_t(vertical.first[y]) * source.bytesPerRow(),
                source.bytesPerRow(), vertical.weights.data() + y * vertical.width, vertical.width,
                column.data(), rowSamples);
            filterRow<C>(column.data(), horizontal, outW, result.pixels.data() + y * result.bytesPerRow());
        }
    });
}

} // namespace

Image resample(const Image &source, std::int32_t width, std::int32_t height)
{
    Image result;
    result.width = width;
    result.height = height;
    result.channels = source.channels;
    result.bitsPerComponent = 8;
    result.premultiplied = source.premultiplied;
    result.iccProfile = source.iccProfile;
    if (width < 1 || height < 1 || source.width < 1 || source.height < 1 || source.bitsPerComponent != 8
        || source.pixels.size() < source.bytesPerRow() * std::size_t(source.height))
        return {};
    result.pixels.resize(result.bytesPerRow() * std::size_t(height));
    switch (source.channels) {
    case 1:
        resampleChannels<1>(source, result);
        break;
    case 2:
        resampleChannels<2>(source, result);
        break;
    case 3:
        resampleChannels<3>(source, result);
        break;
    case 4:
        resampleChannels<4>(source, result);
        break;
    default:
        return {};
    }
    return result;
}

} // namespace velmora::imageio::LanczosResampler
