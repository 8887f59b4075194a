#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::imageio {

// How much an image source may take on for the bytes it is given. Image files come from outside:
// every size a header claims is checked against these limits before anything is allocated, and
// the codec libraries get the bounds they can enforce themselves, so memory and time stay bounded
// on hostile input. ImageSource::create uses these defaults unless it is given others; each
// decoder receives the limits and applies those that concern its format.
struct DecodeLimits
{
    // Pixels of one image, width × height: 256 megapixels are 1 GiB as 8-bit RGBA.
    std::int64_t maxPixelCount = 256LL * 1000 * 1000;
    // Either side of one image. PNG and TIFF headers can claim up to 2^31 - 1 and 2^32 - 1.
    std::int64_t maxSide = 65'535;
    // What one compressed PNG chunk may inflate to (an ICC profile, an XMP packet), and the most
    // libpng may allocate for one chunk. Larger ones are hostile or useless.
    std::size_t maxInflatedSize = std::size_t(32) << 20;
    // The largest single allocation libtiff may make (directory arrays, strip and codec buffers).
    std::int64_t maxLibtiffAllocation = std::int64_t(256) << 20;
    // Scans of one progressive JPEG. Encoders write about ten; thousands of tiny scans are no
    // photograph but a way to make decoding take forever.
    int maxProgressiveScans = 500;
    // Either side of every image libheif builds. libheif 1.15 bounds each side, not their
    // product, and a derived image (grid, overlay) can have a canvas far larger than its handle
    // reports, so this is the only bound on what it allocates: 16384² is about maxPixelCount.
    int maxHEIFSide = 16'384;
    // Memory one image may take while it is decoded and put to use, in bytes: the decoded image,
    // what the codec needs on the way (a progressive JPEG's coefficients, HEIF's planes, the full
    // frame behind a thumbnail) and what the caller adds to use it (ImageCompressor counts the
    // copies its encoders make). Worked out from the header before any pixel memory is
    // allocated: an image beyond it is not decoded. Default: a quarter of physical memory, at
    // most 2 GiB, and at most a quarter of the address space the process may use
    // (defaultMaxDecodeBytes).
    std::int64_t maxDecodeBytes = defaultMaxDecodeBytes();
    // Work of one JPEG, in passes over all of its coefficients; a scan costs the coefficients it
    // covers, its blocks × its band. A baseline file takes 1, libjpeg's progressive script under
    // 3; the longest progression that never sends a bit of a coefficient twice takes 14 (a
    // first scan at the largest shift and 13 refinements). More only makes the decoder go over
    // the same coefficients again: a few kilobytes of such scans cost minutes.
    int maxCoefficientPasses = 16;
    // One metadata block (EXIF, XMP) or ICC profile that a container hands over as it is stored
    // (HEIF's items and colour profile). PNG's compressed ones are bounded by maxInflatedSize.
    std::size_t maxMetadataSize = std::size_t(64) << 20;
    // Items of one HEIF file (images, tiles, metadata). A camera's 48 MP photo has a few hundred, a
    // 16384 x 16384 grid of 512-pixel tiles 1024; libheif's time to read a file grows with the
    // square of them.
    int maxHEIFItems = 2048;

    // A quarter of physical memory (2 GiB when the system does not say), at most 2 GiB, and at
    // most a quarter of the process's address space limit (RLIMIT_AS) when it has one.
    static std::int64_t defaultMaxDecodeBytes();

    // Both sides within 1...maxSide and at most maxPixelCount pixels.
    constexpr bool allowsSize(std::int64_t width, std::int64_t height) const
    {
        return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide
            && width * height <= maxPixelCount;
    }
};

} // namespace velmora::imageio
