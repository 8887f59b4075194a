#pragma once

// Files a web page could drop into Downloads to make a decoder allocate or work far beyond what
// their bytes hold, and damaged files that still look complete. Each is built from its parts, at
// whatever size a test or a benchmark asks for, so the fault it shows is plain.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::imageio::test::HostileImages {

// A one-colour PNG written row by row at deflate's best ratio: legitimate, and about 1/1000 of
// its raster (16000 × 16000 16-bit RGBA is 2 MB). channels 1...4, bitDepth 8 or 16.
std::vector<std::uint8_t> flatPNG(std::uint32_t width, std::uint32_t height, int channels, int bitDepth);

// An uncompressed little-endian TIFF whose header claims width × height pixels of `samples`
// samples of `bits` bits (RGB plus extra samples) and whose one strip holds `stripBytes` bytes.
std::vector<std::uint8_t> tiffClaiming(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
    std::uint16_t bits, std::uint32_t stripBytes);

// A lossless WebP whose header claims width × height (with the alpha bit as asked) over a
// bitstream of zeros: 42 bytes.
std::vector<std::uint8_t> webpClaiming(std::uint32_t width, std::uint32_t height, bool alpha);

// A real baseline colour JPEG's headers with the frame rewritten to width × height, its scan
// header, and the end marker right after it: no entropy-coded data at all.
std::vector<std::uint8_t> jpegWithoutData(std::uint16_t width, std::uint16_t height);

// The JPEG cut after `fraction` of its bytes with the end marker appended, so that it still
// looks complete.
std::vector<std::uint8_t> cutJPEG(const std::vector<std::uint8_t> &jpeg, double fraction);

// A flat grey progressive JPEG whose AC coefficients are sent `acScans` times in a row of valid
// successive-approximation cycles (a first scan at Al = 13, then 13 refinements, again and
// again), each scan nothing but end-of-band runs. libjpeg decodes it without a warning, and every
// refinement scan visits all 63 coefficients of every block: a few kilobytes of scans cost
// minutes. One DC scan comes first, so the file has acScans + 1 scans.
std::vector<std::uint8_t> progressiveJPEGWithRepeatedScans(
    std::uint16_t width, std::uint16_t height, int acScans);

// A HEIF grid claiming width × height whose tiles all show the one coded image of `tileHEIC` (a
// single-image HEIC as libheif writes it, square tiles of its size): a 512-pixel tile makes a
// 16000 × 16000 image of some 50 KB. Empty when tileHEIC is not such a file.
std::vector<std::uint8_t> heifGrid(
    const std::vector<std::uint8_t> &tileHEIC, std::uint32_t width, std::uint32_t height);

// A matrix/TRC ICC profile, RGB with sRGB's primaries and white (or grey), the tone curve
// y = x^gamma on every channel, padded with an opaque tag to `size` bytes (up to 3 more, for the
// alignment of its tags) when that is more than it needs.
std::vector<std::uint8_t> iccProfile(double gamma, std::size_t size = 0, bool gray = false);

// The PNG iCCP chunk data carrying `profile`.
std::vector<std::uint8_t> iccpChunk(const std::vector<std::uint8_t> &profile);

} // namespace velmora::imageio::test::HostileImages
