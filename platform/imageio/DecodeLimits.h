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
    int maxHeifSide = 16'384;

    // Both sides within 1...maxSide and at most maxPixelCount pixels.
    constexpr bool allowsSize(std::int64_t width, std::int64_t height) const
    {
        return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide
            && width * height <= maxPixelCount;
    }
};

} // namespace velmora::imageio
