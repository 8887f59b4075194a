#include "platform/imageio/OrientationTransform.h"

#include <cstddef>
#include <cstring>

namespace velmora::imageio::OrientationTransform {

namespace {

// Displayed pixel (ox, oy) shows stored pixel (ix, iy) with ix = x0 + xx·ox + xy·oy and
// iy = y0 + yx·ox + yy·oy; each coefficient is −1, 0 or 1.
struct Mapping
{
    int xx, xy, yx, yy;
    bool fromRight, fromBottom; // x0 = width − 1, y0 = height − 1
};

Mapping mappingFor(int orientation)
{
    switch (orientation) {
    case 2: return {-1, 0, 0, 1, true, false};   // mirrored left-right
    case 3: return {-1, 0, 0, -1, true, true};   // turned 180°
    case 4: return {1, 0, 0, -1, false, true};   // mirrored top-bottom
    case 5: return {0, 1, 1, 0, false, false};   // transposed
    case 6: return {0, 1, -1, 0, false, true};   // turned 90° clockwise
    case 7: return {0, -1, -1, 0, true, true};   // transversed
    case 8: return {0, -1, 1, 0, true, false};   // turned 90° counter-clockwise
    default: return {1, 0, 0, 1, false, false};
    }
}

template<std::size_t Bytes>
void copyPixels(const std::uint8_t *in, std::ptrdiff_t rowStart, std::ptrdiff_t rowStep, std::ptrdiff_t pixelStep,
                std::uint8_t *out, std::size_t outW, std::size_t outH, std::size_t bpp)
{
    const std::size_t bytes = Bytes ? Bytes : bpp;
    for (std::size_t oy = 0; oy < outH; ++oy) {
        const std::uint8_t *src = in + rowStart + std::ptrdiff_t(oy) * rowStep;
        for (std::size_t ox = 0; ox < outW; ++ox, src += pixelStep, out += bytes)
            std::memcpy(out, src, bytes);
    }
}

} // namespace

Image apply(Image image, int orientation)
{
    if (orientation < 2 || orientation > 8 || image.width < 1 || image.height < 1)
        return image;
    const Mapping m = mappingFor(orientation);
    const std::size_t inW = std::size_t(image.width), inH = std::size_t(image.height);
    const bool swaps = orientation >= 5;
    const std::size_t outW = swaps ? inH : inW, outH = swaps ? inW : inH;
    const std::size_t bpp = image.bytesPerPixel();
    const auto inRow = std::ptrdiff_t(image.bytesPerRow()), pixel = std::ptrdiff_t(bpp);

    // Byte offsets in the stored image: where the first displayed pixel is, and how one step right
    // and one step down in the displayed image move through it.
    const std::ptrdiff_t start = (m.fromRight ? std::ptrdiff_t(inW - 1) * pixel : 0)
                                 + (m.fromBottom ? std::ptrdiff_t(inH - 1) * inRow : 0);
    const std::ptrdiff_t pixelStep = m.xx * pixel + m.yx * inRow;
    const std::ptrdiff_t rowStep = m.xy * pixel + m.yy * inRow;

    std::vector<std::uint8_t> out(outW * outH * bpp);
    const std::uint8_t *in = image.pixels.data();
    switch (bpp) {
    case 1: copyPixels<1>(in, start, rowStep, pixelStep, out.data(), outW, outH, bpp); break;
    case 3: copyPixels<3>(in, start, rowStep, pixelStep, out.data(), outW, outH, bpp); break;
    case 4: copyPixels<4>(in, start, rowStep, pixelStep, out.data(), outW, outH, bpp); break;
    default: copyPixels<0>(in, start, rowStep, pixelStep, out.data(), outW, outH, bpp); break;
    }
    image.pixels = std::move(out);
    image.width = std::int32_t(outW);
    image.height = std::int32_t(outH);
    return image;
}

} // namespace velmora::imageio::OrientationTransform
