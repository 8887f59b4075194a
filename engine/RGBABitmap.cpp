#include "engine/RGBABitmap.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace velmora {

namespace {

std::uint8_t to8(std::uint16_t v) { return std::uint8_t((std::uint32_t(v) * 255 + 32767) / 65535); }

std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) { return std::uint8_t((c * a + 127) / 255); }

// Straight 8-bit RGBA from any of the decoded layouts (samples at `source`), colour still in the
// image's own space. `out` may be `source` itself when the layout has 4 bytes a pixel or more:
// every byte written lies at or before the bytes it is made from, which are read first.
void expandToRGBA(const imageio::Image &image, const std::uint8_t *source, std::uint8_t *out)
{
    const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    const int channels = image.channels;
    const bool wide = image.bitsPerComponent == 16;
    const auto sample = [&](std::size_t pixel, int channel) -> std::uint8_t {
        const std::size_t index = pixel * channels + channel;
        if (!wide)
            return source[index];
        std::uint16_t v;
        std::memcpy(&v, source + index * 2, 2);
        return to8(v);
    };
    for (std::size_t p = 0; p < count; ++p, out += 4) {
        if (channels <= 2) {
            out[0] = out[1] = out[2] = sample(p, 0);
        } else {
            out[0] = sample(p, 0);
            out[1] = sample(p, 1);
            out[2] = sample(p, 2);
        }
        out[3] = image.hasAlpha() ? sample(p, channels - 1) : 255;
        if (image.premultiplied && image.hasAlpha() && out[3] != 0 && out[3] != 255) {
            // Back to straight colour so the colour conversion sees real values.
            for (int c = 0; c < 3; ++c)
                out[c] = std::uint8_t(std::min(255, (out[c] * 255 + out[3] / 2) / out[3]));
        }
    }
}

struct ProfileCloser
{
    void operator()(void *p) const { cmsCloseProfile(p); }
};
struct TransformDeleter
{
    void operator()(void *t) const { cmsDeleteTransform(t); }
};

// Converts straight RGBA pixels from the embedded profile to sRGB in place. A profile that
// cannot be used (broken, or of another colour space than the pixels) leaves them as they are.
void convertToSRGB(const imageio::Image &image, std::uint8_t *rgba, std::size_t count)
{
    if (image.iccProfile.empty())
        return;
    std::unique_ptr<void, ProfileCloser> source(
        cmsOpenProfileFromMem(image.iccProfile.data(), cmsUInt32Number(image.iccProfile.size())));
    if (!source)
        return;
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    if (space != cmsSigRgbData && space != cmsSigGrayData)
        return;
    std::unique_ptr<void, ProfileCloser> srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return;
    if (space == cmsSigRgbData) {
        std::unique_ptr<void, TransformDeleter> transform(cmsCreateTransform(
            source.get(), TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
        if (transform)
            cmsDoTransform(transform.get(), rgba, rgba, cmsUInt32Number(count));
        return;
    }
    // Grey: 256 levels are all there is, so convert them once and look each pixel up.
    std::unique_ptr<void, TransformDeleter> transform(
        cmsCreateTransform(source.get(), TYPE_GRAY_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
    if (!transform)
        return;
    std::uint8_t levels[256];
    std::uint8_t table[256 * 3];
    for (int i = 0; i < 256; ++i)
        levels[i] = std::uint8_t(i);
    cmsDoTransform(transform.get(), levels, table, 256);
    for (std::size_t p = 0; p < count; ++p, rgba += 4) {
        const std::uint8_t *rgb = table + rgba[0] * 3;
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
    }
}

bool isDrawable(const imageio::Image &image)
{
    return image.width > 0 && image.height > 0 && image.channels >= 1 && image.channels <= 4
        && (image.bitsPerComponent == 8 || image.bitsPerComponent == 16)
        && image.pixels.size() >= image.bytesPerRow() * std::size_t(image.height);
}

} // namespace

void RGBABitmap::draw(const imageio::Image &image, const std::uint8_t *source)
{
    m_width = image.width;
    m_height = image.height;
    const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    std::uint8_t *rgba = m_pixels.data();
    expandToRGBA(image, source, rgba);
    convertToSRGB(image, rgba, count);
    if (image.hasAlpha()) {
        for (std::size_t p = 0; p < count; ++p, rgba += 4) {
            const std::uint8_t a = rgba[3];
            if (a == 255)
                continue;
            rgba[0] = premultiply(rgba[0], a);
            rgba[1] = premultiply(rgba[1], a);
            rgba[2] = premultiply(rgba[2], a);
        }
    }
}

std::optional<RGBABitmap> RGBABitmap::create(const imageio::Image &image)
{
    if (!isDrawable(image))
        return std::nullopt;
    RGBABitmap bitmap;
    try {
        bitmap.m_pixels.resize(std::size_t(image.width) * std::size_t(image.height) * 4);
    } catch (const std::bad_alloc &) {
        return std::nullopt; // out of memory is a failure like any other, not an exception
    }
    bitmap.draw(image, image.pixels.data());
    return bitmap;
}

std::optional<RGBABitmap> RGBABitmap::create(imageio::Image &&image)
{
    if (!isDrawable(image))
        return std::nullopt;
    if (image.bytesPerPixel() < 4) // grey, grey + alpha, 8-bit RGB: the raster is larger
        return create(static_cast<const imageio::Image &>(image));
    RGBABitmap bitmap;
    bitmap.m_pixels = std::move(image.pixels);
    bitmap.draw(image, bitmap.m_pixels.data());
    bitmap.m_pixels.resize(std::size_t(image.width) * std::size_t(image.height) * 4);
    return bitmap;
}

void RGBABitmap::unpremultiply()
{
    std::uint8_t *p = m_pixels.data();
    for (std::size_t i = 0, n = m_pixels.size() / 4; i < n; ++i, p += 4) {
        const std::uint8_t a = p[3];
        if (a == 255)
            continue;
        if (a == 0) {
            p[0] = p[1] = p[2] = 0;
            continue;
        }
        for (int c = 0; c < 3; ++c)
            p[c] = std::uint8_t(std::min(255, (p[c] * 255 + a / 2) / a));
    }
}

} // namespace velmora
