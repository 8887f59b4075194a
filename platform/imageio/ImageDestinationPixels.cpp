/*
 * Turns one stored row at a time into the samples an encoder writes. An encoder must call
 * isWritable first, because the row functions index into the pixels with no checks of their own.
 * straightRow keeps the image's channels and depth and only divides alpha out, while row8 reduces
 * to 8 bits and then lays the samples out as grey, RGB or RGBA. Both take alpha from the last
 * channel of a pixel and write to buffers the caller owns.
 */
#include "platform/imageio/ImageDestinationPixels.h"

#include <algorithm>
#include <cstring>

namespace velmora::imageio::ImageDestinationPixels {

namespace {

// memcpy because a byte pointer need not be aligned for 16 bits; samples are in the machine's own
// byte order.
std::uint16_t load16(const std::uint8_t *p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void store16(std::uint8_t *p, std::uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// Divides by alpha, rounding to nearest: p 64 with a 128 gives (16320 + 64) / 128 = 128. A colour
// above its alpha would pass 255, so the result is capped; zero alpha gives 0 instead of a
// division by zero.
std::uint8_t unpremultiply8(unsigned p, unsigned a)
{
    if (a == 0)
        return 0;
    return std::uint8_t(std::min(255u, (p * 255u + a / 2) / a));
}

// Premultiplied colour only needs the white that shows through: 64 at alpha 128 gives 64 + 127 =
// 191. Straight colour is weighted first, and 128 at alpha 128 gives 191 too.
std::uint8_t onWhite(unsigned c, unsigned a, bool premultiplied)
{
    if (premultiplied)
        return std::uint8_t(std::min(255u, c + 255u - a));
    return std::uint8_t((c * a + 255u * (255u - a) + 127u) / 255u);
}

} // namespace

bool isWritable(const Image &image)
{
    if (image.width <= 0 || image.height <= 0)
        return false;
    if (image.channels < 1 || image.channels > 4)
        return false;
    if (image.bitsPerComponent != 8 && image.bitsPerComponent != 16)
        return false;
    return image.pixels.size() == image.bytesPerRow() * std::size_t(image.height);
}

bool needsUnpremultiply(const Image &image)
{
    return image.premultiplied && image.hasAlpha();
}

void straightRow(const Image &image, std::int32_t y, std::uint8_t *dst)
{
    const std::size_t rowBytes = image.bytesPerRow();
    const std::uint8_t *src = image.pixels.data() + std::size_t(y) * rowBytes;
    if (!needsUnpremultiply(image)) {
        std::memcpy(dst, src, rowBytes);
        return;
    }
    const int n = image.channels;
    const int colours = n - 1;
    if (image.bitsPerComponent == 8) {
        for (std::int32_t x = 0; x < image.width; ++x, src += n, dst += n) {
            const unsigned a = src[colours];
            for (int c = 0; c < colours; ++c)
                dst[c] = unpremultiply8(src[c], a);
            dst[colours] = std::uint8_t(a);
        }
        return;
    }
    for (std::int32_t x = 0; x < image.width; ++x, src += 2 * n, dst += 2 * n) {
        const std::uint64_t a = load16(src + 2 * colours);
        for (int c = 0; c < colours; ++c) {
            const std::uint64_t p = load16(src + 2 * c);
            store16(dst + 2 * c,
                a == 0 ? 0 : std::uint16_t(std::min<std::uint64_t>(65535, (p * 65535 + a / 2) / a)));
        }
        store16(dst + 2 * colours, std::uint16_t(a));
    }
}

int channelCount(Layout8 layout)
{
    switch (layout) {
    case Layout8::gray:
        return 1;
    case Layout8::rgb:
        return 3;
    case Layout8::rgba:
        return 4;
    }
    return 4;
}

void row8(const Image &image, std::int32_t y, Layout8 layout, std::uint8_t *dst, std::uint8_t *scratch)
{
    const int n = image.channels;
    const std::size_t samples = std::size_t(image.width) * n;
    const std::uint8_t *src = image.pixels.data() + std::size_t(y) * image.bytesPerRow();
    // Narrowed with rounding, so 65535 becomes 255 and 32896 becomes 128. From here src walks
    // scratch, one byte a sample; an 8-bit image does not touch scratch, so it may then be null.
    if (image.bitsPerComponent == 16) {
        for (std::size_t i = 0; i < samples; ++i)
            scratch[i] = std::uint8_t((unsigned(load16(src + 2 * i)) * 255u + 32767u) / 65535u);
        src = scratch;
    }

    const bool alpha = image.hasAlpha();
    const bool premultiplied = needsUnpremultiply(image);
    const bool gray = image.isGray();
    for (std::int32_t x = 0; x < image.width; ++x, src += n) {
        const unsigned a = alpha ? src[n - 1] : 255u;
        switch (layout) {
        case Layout8::gray:
            // Only grey images are written in this layout.
            *dst++ = alpha ? onWhite(src[0], a, premultiplied) : src[0];
            break;
        case Layout8::rgb:
            for (int c = 0; c < 3; ++c) {
                const unsigned v = src[gray ? 0 : c];
                *dst++ = alpha ? onWhite(v, a, premultiplied) : std::uint8_t(v);
            }
            break;
        case Layout8::rgba:
            for (int c = 0; c < 3; ++c) {
                const unsigned v = src[gray ? 0 : c];
                *dst++ = premultiplied ? unpremultiply8(v, a) : std::uint8_t(v);
            }
            *dst++ = std::uint8_t(a);
            break;
        }
    }
}

} // namespace velmora::imageio::ImageDestinationPixels
