#pragma once

// Helpers shared by the palette PNG tests: an RGBA raster, a processor-count override, a PNG
// chunk walker, plain zlib inflation and libspng decoding (a reader other than our writer).

#include "platform/dispatch/Dispatch.h"

#include <spng.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace velmora::testing {

// A premultiplied RGBA raster with an optional row padding.
struct Raster
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytesPerRow = 0;
    std::vector<std::uint8_t> bytes;

    Raster(std::int64_t w, std::int64_t h, std::int64_t padding = 0)
        : width(w), height(h), bytesPerRow(4 * w + padding), bytes(std::size_t(bytesPerRow * h), 0xEE)
    {
    }

    std::uint8_t *at(std::int64_t x, std::int64_t y) { return bytes.data() + y * bytesPerRow + 4 * x; }
    const std::uint8_t *at(std::int64_t x, std::int64_t y) const { return bytes.data() + y * bytesPerRow + 4 * x; }
    const std::uint8_t *data() const { return bytes.data(); }
    void set(std::int64_t x, std::int64_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
    {
        std::uint8_t *p = at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
};

// Opaque pixels of uniform random colour.
inline Raster noiseRaster(std::int64_t w, std::int64_t h, unsigned seed)
{
    Raster raster(w, h);
    std::mt19937 rng(seed);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            raster.set(x, y, std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), 255);
    return raster;
}

// Smooth opaque colour ramps with a little noise: many colours, like a photograph.
inline Raster photoRaster(std::int64_t w, std::int64_t h, unsigned seed)
{
    Raster raster(w, h);
    std::mt19937 rng(seed);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const int n = int(rng() % 9) - 4;
            const auto clamp = [](int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            raster.set(x, y, clamp(int(x * 255 / w) + n), clamp(int(y * 255 / h) + n),
                       clamp(int((x + y) * 127 / (w + h)) + 64 + n), 255);
        }
    return raster;
}

class ProcessorCount
{
public:
    explicit ProcessorCount(int n) { dispatch::setActiveProcessorCountOverride(n); }
    ~ProcessorCount() { dispatch::setActiveProcessorCountOverride(0); }
    ProcessorCount(const ProcessorCount &) = delete;
    ProcessorCount &operator=(const ProcessorCount &) = delete;
};

struct Chunk
{
    std::string type;
    std::vector<std::uint8_t> data;
};

inline std::uint32_t readBigEndian(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The chunks of a PNG file in order; empty when the framing or a CRC is wrong.
inline std::vector<Chunk> pngChunks(const std::vector<std::uint8_t> &png)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<Chunk> chunks;
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0)
        return {};
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = readBigEndian(&png[at]);
        if (png.size() - at - 12 < length)
            return {};
        Chunk chunk{std::string(reinterpret_cast<const char *>(&png[at + 4]), 4),
                    std::vector<std::uint8_t>(png.begin() + long(at + 8), png.begin() + long(at + 8 + length))};
        const uLong crc = crc32(0, &png[at + 4], uInt(4 + length));
        if (crc != readBigEndian(&png[at + 8 + length]))
            return {};
        at += 12 + length;
        chunks.push_back(std::move(chunk));
    }
    if (at != png.size())
        return {};
    return chunks;
}

// Plain zlib inflation of a complete stream (header and Adler-32 checked); none on any error or
// trailing bytes.
inline std::optional<std::vector<std::uint8_t>> inflateAll(const std::vector<std::uint8_t> &stream,
                                                           std::size_t expectedSize)
{
    std::vector<std::uint8_t> out(expectedSize + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    const bool ok = status == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    if (!ok)
        return std::nullopt;
    return out;
}

struct DecodedPNG
{
    spng_ihdr ihdr{};
    std::vector<std::uint8_t> rgba; // straight RGBA8, palette alpha applied
};

inline std::optional<DecodedPNG> decodeWithSpng(const std::vector<std::uint8_t> &png)
{
    spng_ctx *ctx = spng_ctx_new(0);
    if (!ctx)
        return std::nullopt;
    DecodedPNG decoded;
    std::size_t size = 0;
    bool ok = spng_set_png_buffer(ctx, png.data(), png.size()) == 0 && spng_get_ihdr(ctx, &decoded.ihdr) == 0
        && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok) {
        decoded.rgba.resize(size);
        ok = spng_decode_image(ctx, decoded.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    }
    spng_ctx_free(ctx);
    if (!ok)
        return std::nullopt;
    return decoded;
}

} // namespace velmora::testing
