/*
 * Checks a quantized image, packs its palette indices into scanlines, deflates them and wraps the
 * result in PNG chunks. encode drives the rest: bitDepth derives the depth from the palette size,
 * and imageData packs at that depth. Validation comes first because the packing trusts the
 * dimensions and indices it is given. The chunk order matters: IHDR leads, sRGB and pHYs precede
 * PLTE, tRNS follows PLTE, and IDAT comes after them all.
 */
#include "engine/IndexedPNGWriter.h"

#include "engine/ParallelDeflate.h"
#include "platform/imageio/ByteOrder.h"
#include "platform/imageio/png/PNGChunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::IndexedPNGWriter {

namespace {

constexpr std::int64_t kMaxDimension = 0x7FFF'FFFF; // PNG sizes and lengths are 31-bit
constexpr std::uint8_t kColorTypeIndexed = 3;

using imageio::ByteOrder::appendBE32;
namespace PNGChunks = imageio::PNGChunks;

} // namespace

// Indexed PNG allows only these four depths, so 17 colours already take 8 bits.
int bitDepth(std::size_t paletteSize)
{
    if (paletteSize <= 2)
        return 1;
    if (paletteSize <= 4)
        return 2;
    if (paletteSize <= 16)
        return 4;
    return 8;
}

// Expects a depth from bitDepth, width × height indices, and indices that fit in that depth; a
// larger one would spill into its neighbour's bits.
std::vector<std::uint8_t> imageData(const QuantizedImage &image, int depth)
{
    const std::size_t width = std::size_t(image.width);
    const std::size_t height = std::size_t(image.height);
    // Rounds the packed bits up to whole bytes and adds the filter byte: 5 pixels at depth 2 are
    // 10 bits, so 2 + 1 = 3 bytes.
    const std::size_t rowLength = (width * std::size_t(depth) + 7) / 8 + 1;
    std::vector<std::uint8_t> data(height * rowLength, 0);
    const std::uint8_t *indices = image.indices.data();
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t *row = data.data() + y * rowLength + 1; // byte 0: filter type None
        const std::uint8_t *in = indices + y * width;
        if (depth == 8) {
            std::memcpy(row, in, width);
            continue;
        }
        const std::size_t perByte = std::size_t(8 / depth);
        std::size_t x = 0;
        // The leftmost pixel takes the highest bits: at depth 2, indices 1, 2, 3, 0 pack to
        // 01101100. Past the row's end zeros fill the last byte, so each row starts on a byte
        // boundary.
        for (std::size_t byte = 0; x < width; ++byte) {
            unsigned packed = 0;
            for (std::size_t k = 0; k < perByte; ++k, ++x) {
                const unsigned v = x < width ? in[x] : 0u;
                packed |= v << (std::size_t(depth) * (perByte - 1 - k));
            }
            row[byte] = std::uint8_t(packed);
        }
    }
    return data;
}

std::optional<std::vector<std::uint8_t>> encode(const QuantizedImage &image, std::optional<double> dpi,
                                                int compressionLevel)
{
    const std::size_t colors = image.palette.size();
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxDimension || image.height > kMaxDimension
        || colors < 1 || colors > 256)
        return std::nullopt;
    // Together with the positive dimensions this ensures that indices is not empty, which the
    // max_element dereference below depends on.
    if (image.indices.size() != std::size_t(image.width) * std::size_t(image.height))
        return std::nullopt;
    // An index past the palette is not a PNG any reader has to accept.
    if (*std::max_element(image.indices.begin(), image.indices.end()) >= colors)
        return std::nullopt;

    const int depth = bitDepth(colors);
    const std::vector<std::uint8_t> scanlines = imageData(image, depth);
    auto compressed = ParallelDeflate::zlibStream(scanlines, compressionLevel);
    // All compressed data goes into a single IDAT, so it must fit one chunk's 31-bit length.
    if (!compressed || compressed->size() > std::size_t(kMaxDimension))
        return std::nullopt;

    std::vector<std::uint8_t> out;
    // Four bytes per colour cover its PLTE triple and a possible tRNS byte.
    out.reserve(compressed->size() + colors * 4 + 128);
    out.insert(out.end(), PNGChunks::kSignature.begin(), PNGChunks::kSignature.end());

    std::vector<std::uint8_t> header;
    appendBE32(header, std::uint32_t(image.width));
    appendBE32(header, std::uint32_t(image.height));
    header.insert(header.end(), {std::uint8_t(depth), kColorTypeIndexed, 0, 0, 0});
    PNGChunks::append("IHDR", header, out);

    const std::uint8_t perceptual = 0;
    PNGChunks::append("sRGB", std::span(&perceptual, 1), out);

    if (dpi && *dpi > 0) {
        // pHYs stores whole pixels per metre, and an inch is 0.0254 m: 72 dpi gives 2834.6,
        // written as 2835.
        const double perMetre = std::round(*dpi / 0.0254);
        if (perMetre <= double(kMaxDimension)) { // otherwise no resolution rather than a wrong one
            std::vector<std::uint8_t> phys;
            appendBE32(phys, std::uint32_t(perMetre));
            appendBE32(phys, std::uint32_t(perMetre));
            phys.push_back(1); // unit: metre
            PNGChunks::append("pHYs", phys, out);
        }
    }

    std::vector<std::uint8_t> plte;
    plte.reserve(colors * 3);
    std::size_t alphaCount = 0;
    for (std::size_t i = 0; i < colors; ++i) {
        const QuantizedImage::Color &c = image.palette[i];
        plte.insert(plte.end(), {c.r, c.g, c.b});
        // Ends as one past the last colour that is not opaque. PNG treats palette entries beyond
        // tRNS as opaque, so alphas 255, 0, 255, 255 need only two bytes, and an opaque palette
        // needs no chunk.
        if (c.a != 255)
            alphaCount = i + 1;
    }
    PNGChunks::append("PLTE", plte, out);

    if (alphaCount > 0) {
        std::vector<std::uint8_t> trns(alphaCount);
        for (std::size_t i = 0; i < alphaCount; ++i)
            trns[i] = image.palette[i].a;
        PNGChunks::append("tRNS", trns, out);
    }

    PNGChunks::append("IDAT", *compressed, out);
    compressed.reset();
    PNGChunks::append("IEND", {}, out);
    return out;
}

} // namespace velmora::IndexedPNGWriter
