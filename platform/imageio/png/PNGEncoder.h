#pragma once

#include "platform/imageio/Image.h"
#include "platform/imageio/ImageDestination.h"

#include <cstdint>
#include <optional>
#include <vector>

// Lossless PNG: the image's bit depth, grey/colour and alpha are kept. libpng writes the head of
// the file (header, colour space, resolution, metadata); the image data is filtered the way
// libpng filters (per row, the allowed filter with the smallest sum of magnitudes) and deflated
// in parallel bands.
namespace velmora::imageio::PNGEncoder {

// One way of filtering and deflating the rows.
struct Settings
{
    int filters = -1; // libpng PNG_FILTER_* mask; -1 = all five, chosen per row (adaptive)
    int level = 9; // zlib level
    int strategy = 0; // zlib strategy
    int memLevel = 9; // zlib memory level
    int windowBits = 15; // zlib window (9...15)
};

// The two trials encode() runs (bench/imageio-write-tradeoffs.sh has the measurements):
// photographic content: adaptive filters with run-length deflate (close to level 9's size on
// photos at a tenth of its time); flat content (screenshots, text, UI): no filtering with full
// deflate, which beats every filtered variant there.
inline constexpr Settings kPhotographicTrial = {-1, 9, 3 /* Z_RLE */, 9, 15};
inline constexpr Settings kFlatTrial = {0x08 /* PNG_FILTER_NONE */, 9, 0 /* Z_DEFAULT_STRATEGY */, 9, 15};

// The smaller of the two trials. Both run at once on the parallel loop, each in bands of rows
// that are filtered and deflated apart and join into one zlib stream; the flat trial stops as
// soon as the photographic one is done and already smaller.
std::optional<std::vector<std::uint8_t>> encode(const Image &image, const EncodeProperties &properties);

// One trial with the given settings (for the benchmarks).
std::optional<std::vector<std::uint8_t>> encode(
    const Image &image, const EncodeProperties &properties, const Settings &settings);

} // namespace velmora::imageio::PNGEncoder
