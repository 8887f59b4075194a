/*
 * Converts CMYK samples to sRGB and brings decoded images down to premultiplied 8 bits. cmykToRgb
 * sizes the output image, tries an lcms2 transform through the embedded profile, and falls back to
 * plain arithmetic when that reports false. Nothing is kept between calls: each profile conversion
 * builds its own lcms2 context, profiles and transform and frees them on return. The converted
 * image carries no ICC profile, which Image defines as sRGB.
 */
#include "platform/imageio/ColorConversion.h"

#include <lcms2.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace velmora::imageio::ColorConversion {

namespace {

struct ContextDeleter
{
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
// lcms2's profile and transform handles are both void pointers, so separate deleter types keep the
// right release function with each.
struct ProfileDeleter
{
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter
{
    void operator()(void *transform) const { cmsDeleteTransform(transform); }
};

void silentLog(cmsContext, cmsUInt32Number, const char *) { }

// Through the embedded profile; false when it is no usable CMYK profile.
bool convertWithProfile(std::span<const std::uint8_t> samples, Image &out, bool hasAlpha, bool inverted,
    std::span<const std::uint8_t> profile)
{
    // An ICC profile starts with a 128-byte header and a 4-byte tag count, so anything shorter, an
    // empty span included, is refused. The upper bound keeps the size intact in the 32-bit cast
    // below.
    if (profile.size() < 132 || profile.size() > 0xffffffffu)
        return false;
    // Declared first so that it is destroyed last, after the profiles and the transform created in
    // it.
    std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter> context(
        cmsCreateContext(nullptr, nullptr));
    if (!context)
        return false;
    cmsSetLogErrorHandlerTHR(context.get(), silentLog);
    std::unique_ptr<void, ProfileDeleter> input(
        cmsOpenProfileFromMemTHR(context.get(), profile.data(), cmsUInt32Number(profile.size())));
    if (!input || cmsGetColorSpace(input.get()) != cmsSigCmykData)
        return false;
    std::unique_ptr<void, ProfileDeleter> srgb(cmsCreate_sRGBProfileTHR(context.get()));
    if (!srgb)
        return false;
    const int bytes = out.bitsPerComponent / 8;
    const int extra = hasAlpha ? 1 : 0;
    // The flavor bit makes lcms2 read inverted samples directly, so they need no pass of their
    // own.
    const cmsUInt32Number inFormat = COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(bytes)
        | EXTRA_SH(extra) | FLAVOR_SH(inverted ? 1 : 0);
    const cmsUInt32Number outFormat =
        COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(bytes) | EXTRA_SH(extra);
    std::unique_ptr<void, TransformDeleter> transform(cmsCreateTransformTHR(context.get(), input.get(),
        inFormat, srgb.get(), outFormat, INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_BLACKPOINTCOMPENSATION | (hasAlpha ? cmsFLAGS_COPY_ALPHA : 0)));
    if (!transform)
        return false;
    // Rows are tightly packed on both sides, and cmykToRgb's size check keeps the last input row
    // in bounds. lcms2 takes the length in pixels, not bytes.
    const std::size_t inRow = std::size_t(out.width) * (4 + extra) * bytes;
    const std::size_t outRow = out.bytesPerRow();
    for (std::int32_t y = 0; y < out.height; ++y)
        cmsDoTransform(transform.get(), samples.data() + y * inRow, out.pixels.data() + y * outRow,
            cmsUInt32Number(out.width));
    return true;
}

template<typename T>
void convertNaively(const T *in, T *out, std::size_t pixels, bool hasAlpha, bool inverted)
{
    constexpr std::uint32_t max = T(~T(0));
    const int inStep = hasAlpha ? 5 : 4, outStep = hasAlpha ? 4 : 3;
    for (std::size_t i = 0; i < pixels; ++i, in += inStep, out += outStep) {
        // White minus ink, i.e. (1 − C)(1 − K) scaled to the sample range.
        const std::uint32_t k = inverted ? in[3] : max - in[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v = inverted ? in[c] : max - in[c];
            // Adding half of max rounds to nearest. With 8-bit ink C = 55 and K = 127, v is 200
            // and k is 128, and (25600 + 127) / 255 gives 100.
            out[c] = T((std::uint64_t(v) * k + max / 2) / max);
        }
        if (hasAlpha)
            out[3] = in[4];
    }
}

} // namespace

Image cmykToRgb(std::span<const std::uint8_t> samples, std::int32_t width, std::int32_t height, int bits,
    bool hasAlpha, bool inverted, std::span<const std::uint8_t> profile)
{
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if ((bits != 8 && bits != 16) || samples.size() < pixels * (hasAlpha ? 5 : 4) * std::size_t(bits / 8))
        return {};
    Image out;
    out.width = width;
    out.height = height;
    out.channels = hasAlpha ? 4 : 3;
    out.bitsPerComponent = bits;
    out.pixels.resize(out.bytesPerRow() * std::size_t(height));
    // A false return comes before any pixel is written, so the fallback starts on an untouched
    // buffer.
    if (convertWithProfile(samples, out, hasAlpha, inverted, profile))
        return out;
    if (bits == 16)
        convertNaively(reinterpret_cast<const std::uint16_t *>(samples.data()),
            reinterpret_cast<std::uint16_t *>(out.pixels.data()), pixels, hasAlpha, inverted);
    else
        convertNaively(samples.data(), out.pixels.data(), pixels, hasAlpha, inverted);
    return out;
}

Image toPremultiplied8(Image image)
{
    if (image.bitsPerComponent == 16) {
        const std::size_t samples = image.pixels.size() / 2;
        const auto *in = reinterpret_cast<const std::uint16_t *>(image.pixels.data());
        std::vector<std::uint8_t> narrow(samples);
        // Scales with rounding, so 65535 becomes 255 and 32768 becomes (8355840 + 32767) / 65535 =
        // 128.
        for (std::size_t i = 0; i < samples; ++i)
            narrow[i] = std::uint8_t((std::uint32_t(in[i]) * 255 + 32767) / 65535);
        image.pixels = std::move(narrow);
        image.bitsPerComponent = 8;
    }
    // Runs after the narrowing, so it only meets 8-bit samples. Premultiplied images are skipped
    // because multiplying twice would darken them.
    if (image.hasAlpha() && !image.premultiplied) {
        const int channels = image.channels;
        std::uint8_t *p = image.pixels.data();
        std::uint8_t *end = p + image.pixels.size();
        for (; p + channels <= end; p += channels) {
            const std::uint32_t a = p[channels - 1];
            for (int c = 0; c < channels - 1; ++c)
                p[c] = std::uint8_t((p[c] * a + 127) / 255);
        }
    }
    image.premultiplied = image.hasAlpha();
    return image;
}

bool profileMatches(std::span<const std::uint8_t> profile, bool gray)
{
    if (profile.size() < 132)
        return false;
    // Bytes 16 to 19 of the header hold the colour space signature, padded with a space to four
    // characters.
    return std::memcmp(profile.data() + 16, gray ? "GRAY" : "RGB ", 4) == 0;
}

} // namespace velmora::imageio::ColorConversion
