#include "platform/imageio/heif/HEICEncoder.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/imageio/ImageDestinationPixels.h"
#include "platform/imageio/MetadataWriter.h"

#include <lcms2.h>
#include <libheif/heif.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace velmora::imageio::HEICEncoder {

namespace {

template<auto Free>
struct Deleter
{
    template<typename T>
    void operator()(T *p) const
    {
        Free(p);
    }
};

using Context = std::unique_ptr<heif_context, Deleter<heif_context_free>>;
using Encoder = std::unique_ptr<heif_encoder, Deleter<heif_encoder_release>>;
using HeifImage = std::unique_ptr<heif_image, Deleter<heif_image_release>>;
using Handle = std::unique_ptr<heif_image_handle, Deleter<heif_image_handle_release>>;
using Options = std::unique_ptr<heif_encoding_options, Deleter<heif_encoding_options_free>>;
using Nclx = std::unique_ptr<heif_color_profile_nclx, Deleter<heif_nclx_color_profile_free>>;

bool ok(const heif_error &error)
{
    return error.code == heif_error_Ok;
}

void initializeLibheif()
{
    // Never paired with heif_deinit: the plugins stay registered for the life of the process.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

heif_error writeBytes(heif_context *, const void *data, size_t size, void *userdata)
{
    auto *out = static_cast<std::vector<std::uint8_t> *>(userdata);
    try {
        const auto *bytes = static_cast<const std::uint8_t *>(data);
        out->insert(out->end(), bytes, bytes + size);
    } catch (...) {
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "out of memory"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// sRGB as HEIF states it without an ICC profile: BT.709 primaries, the sRGB transfer curve,
// BT.601 matrix, full range. Also the matrix the pixels are converted with.
Nclx srgbNclx()
{
    Nclx nclx(heif_nclx_color_profile_alloc());
    if (!nclx)
        return nclx;
    nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    return nclx;
}

// HEIC stores grey images as colour (4:2:0 is what every HEVC decoder handles), so a grey ICC
// profile cannot describe them. The RGB profile with the grey's tone curve on all three channels
// and colorants that add up to the D50 white maps every R = G = B exactly where the grey profile
// maps that grey. Empty when the profile is not a grey matrix/TRC one.
std::vector<std::uint8_t> rgbProfileForGray(const std::vector<std::uint8_t> &gray)
{
    std::vector<std::uint8_t> out;
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (!context)
        return out;
    cmsHPROFILE source = cmsOpenProfileFromMemTHR(context, gray.data(), cmsUInt32Number(gray.size()));
    if (source && cmsGetColorSpace(source) == cmsSigGrayData) {
        const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(source, cmsSigGrayTRCTag));
        if (curve) {
            const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
            const cmsCIExyYTRIPLE srgbPrimaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
            cmsToneCurve *curves[3] = {const_cast<cmsToneCurve *>(curve), const_cast<cmsToneCurve *>(curve),
                const_cast<cmsToneCurve *>(curve)};
            cmsHPROFILE rgb = cmsCreateRGBProfileTHR(context, &d65, &srgbPrimaries, curves);
            for (const cmsTagSignature tag : {cmsSigProfileDescriptionTag, cmsSigCopyrightTag}) {
                if (rgb && cmsIsTag(source, tag))
                    cmsWriteTag(rgb, tag, cmsReadTag(source, tag));
            }
            cmsUInt32Number size = 0;
            if (rgb && cmsSaveProfileToMem(rgb, nullptr, &size) && size > 0) {
                out.resize(size);
                if (!cmsSaveProfileToMem(rgb, out.data(), &size))
                    out.clear();
            }
            if (rgb)
                cmsCloseProfile(rgb);
        }
    }
    if (source)
        cmsCloseProfile(source);
    cmsDeleteContext(context);
    return out;
}

std::uint8_t clampToByte(float v)
{
    return std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Converts the image to BT.601 full-range YCbCr 4:2:0 (the matrix the nclx profile states) and
// fills the planes, alpha included. Chroma is filtered rather than point-sampled: [1 2 1] across,
// centred on the even luma columns (HEVC's default chroma siting), and the two rows averaged, each
// tap weighted by its alpha so that invisible pixels do not tint the edges of visible ones.
bool fillPlanes(const Image &image, heif_image *out, bool alpha)
{
    const int width = image.width;
    const int height = image.height;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    if (!ok(heif_image_add_plane(out, heif_channel_Y, width, height, 8))
        || !ok(heif_image_add_plane(out, heif_channel_Cb, chromaWidth, chromaHeight, 8))
        || !ok(heif_image_add_plane(out, heif_channel_Cr, chromaWidth, chromaHeight, 8))
        || (alpha && !ok(heif_image_add_plane(out, heif_channel_Alpha, width, height, 8))))
        return false;
    int yStride = 0, cbStride = 0, crStride = 0, aStride = 0;
    std::uint8_t *yPlane = heif_image_get_plane(out, heif_channel_Y, &yStride);
    std::uint8_t *cbPlane = heif_image_get_plane(out, heif_channel_Cb, &cbStride);
    std::uint8_t *crPlane = heif_image_get_plane(out, heif_channel_Cr, &crStride);
    std::uint8_t *aPlane = alpha ? heif_image_get_plane(out, heif_channel_Alpha, &aStride) : nullptr;
    if (!yPlane || !cbPlane || !crPlane || (alpha && !aPlane))
        return false;

    // Bands of chroma rows (each reads its own two image rows per chroma row), one per processor.
    const std::size_t bands =
        std::size_t(std::clamp(chromaHeight / 8, 1, std::max(1, dispatch::activeProcessorCount())));
    const int rowsPerBand = int((std::size_t(chromaHeight) + bands - 1) / bands);
    std::atomic<bool> failed {false};
    dispatch::concurrentPerform(bands, [&](std::size_t band) {
        const int first = int(band) * rowsPerBand;
        const int last = std::min(first + rowsPerBand, chromaHeight);
        const std::size_t rowBytes = std::size_t(width) * 4;
        std::vector<std::uint8_t> rows, scratch;
        try {
            rows.resize(2 * rowBytes);
            scratch.resize(image.bitsPerComponent == 16 ? image.bytesPerRow() : 0);
        } catch (const std::bad_alloc &) {
            failed = true;
            return;
        }
        for (int cy = first; cy < last; ++cy) {
            const int y0 = 2 * cy;
            const int y1 = std::min(y0 + 1, height - 1);
            const std::uint8_t *pair[2] = {rows.data(), rows.data() + rowBytes};
            ImageDestinationPixels::row8(
                image, y0, ImageDestinationPixels::Layout8::rgba, rows.data(), scratch.data());
            if (y1 != y0)
                ImageDestinationPixels::row8(
                    image, y1, ImageDestinationPixels::Layout8::rgba, rows.data() + rowBytes, scratch.data());
            else
                std::memcpy(rows.data() + rowBytes, rows.data(), rowBytes);

            for (int r = 0; r < (y1 != y0 ? 2 : 1); ++r) {
                const std::uint8_t *p = pair[r];
                std::uint8_t *yRow = yPlane + std::size_t(y0 + r) * std::size_t(yStride);
                std::uint8_t *aRow = alpha ? aPlane + std::size_t(y0 + r) * std::size_t(aStride) : nullptr;
                for (int x = 0; x < width; ++x, p += 4) {
                    yRow[x] = std::uint8_t((19595u * p[0] + 38470u * p[1] + 7471u * p[2] + 32768u) >> 16);
                    if (aRow)
                        aRow[x] = p[3];
                }
            }

            std::uint8_t *cbRow = cbPlane + std::size_t(cy) * std::size_t(cbStride);
            std::uint8_t *crRow = crPlane + std::size_t(cy) * std::size_t(crStride);
            for (int cx = 0; cx < chromaWidth; ++cx) {
                const int x = 2 * cx;
                const int taps[3] = {std::max(x - 1, 0), x, std::min(x + 1, width - 1)};
                static constexpr unsigned tapWeights[3] = {1, 2, 1};
                unsigned sum[3] = {}, weighted[3] = {}, weight = 0;
                for (const std::uint8_t *row : pair) {
                    for (int t = 0; t < 3; ++t) {
                        const std::uint8_t *p = row + std::size_t(taps[t]) * 4;
                        const unsigned w = tapWeights[t] * p[3];
                        weight += w;
                        for (int c = 0; c < 3; ++c) {
                            sum[c] += tapWeights[t] * p[c];
                            weighted[c] += w * p[c];
                        }
                    }
                }
                float rgb[3];
                for (int c = 0; c < 3; ++c)
                    rgb[c] = weight > 0 ? float(weighted[c]) / float(weight) : float(sum[c]) / 8.0f;
                cbRow[cx] = clampToByte(128.0f - 0.168736f * rgb[0] - 0.331264f * rgb[1] + 0.5f * rgb[2]);
                crRow[cx] = clampToByte(128.0f + 0.5f * rgb[0] - 0.418688f * rgb[1] - 0.081312f * rgb[2]);
            }
        }
    });
    return !failed;
}

std::string decimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

double crfForQuality(double quality)
{
    // At the three presets (0.65, 0.8, 0.9) the largest crf whose SSIM is at least that of
    // libjpeg's JPEG of the same quality on every photo of the calibration set
    // (bench/imageio-write-tradeoffs.sh heic-crf); straight lines between and beyond them.
    static constexpr struct
    {
        double quality;
        double crf;
    } table[] = {{0.0, 45.0}, {0.65, 30.0}, {0.8, 26.0}, {0.9, 21.0}, {1.0, 14.0}};
    if (!std::isfinite(quality))
        quality = kDefaultQuality;
    quality = std::clamp(quality, 0.0, 1.0);
    for (std::size_t i = 1; i < std::size(table); ++i) {
        if (quality <= table[i].quality) {
            const auto &a = table[i - 1];
            const auto &b = table[i];
            const double t = (quality - a.quality) / (b.quality - a.quality);
            return a.crf + t * (b.crf - a.crf);
        }
    }
    return table[std::size(table) - 1].crf;
}

namespace {

// Encodes the planes of `heifImage` (sRGB nclx plus `icc` are set on it first) with the
// properties' quality and metadata.
std::optional<std::vector<std::uint8_t>> encodePlanes(heif_image *heifImage, int width, int height,
    bool alpha, const std::vector<std::uint8_t> &icc, const EncodeProperties &properties,
    const Settings &settings)
{
    Metadata metadata = MetadataWriter::prepared(properties.metadata, width, height, properties.dpi);
    // HEIF has no resolution of its own: the DPI lives in EXIF, alone when nothing else is kept.
    if (metadata.exif.empty() && properties.dpi && *properties.dpi > 0)
        metadata.exif = MetadataWriter::resolutionOnly(*properties.dpi);
    // Nor an IPTC home: its values travel in XMP under their standard names.
    MetadataWriter::mergeIptcIntoXmp(metadata.iptc, metadata.xmp);
    const std::vector<std::uint8_t> exif = MetadataWriter::exifBlock(metadata.exif);
    const std::string xmp = MetadataWriter::xmpPacket(metadata.xmp);

    Context context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    heif_encoder *rawEncoder = nullptr;
    if (!ok(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder)))
        return std::nullopt;
    Encoder encoder(rawEncoder);

    const double crf = settings.crf.value_or(crfForQuality(properties.quality.value_or(kDefaultQuality)));
    if (!ok(heif_encoder_set_parameter_string(encoder.get(), "preset", settings.preset))
        || !ok(heif_encoder_set_parameter_string(encoder.get(), "x265:crf", decimal(crf).c_str()))
        || !ok(heif_encoder_set_parameter_string(
            encoder.get(), "x265:pools", std::to_string(dispatch::activeProcessorCount()).c_str())))
        return std::nullopt;
    for (const auto &[name, value] : settings.parameters) {
        if (!ok(heif_encoder_set_parameter_string(encoder.get(), name.c_str(), value.c_str())))
            return std::nullopt;
    }
    heif_encoder_set_logging_level(encoder.get(), 0);

    const Nclx nclx = srgbNclx();
    if (!nclx)
        return std::nullopt;
    if (!ok(heif_image_set_nclx_color_profile(heifImage, nclx.get()))
        || (!icc.empty() && !ok(heif_image_set_raw_color_profile(heifImage, "prof", icc.data(), icc.size()))))
        return std::nullopt;

    Options options(heif_encoding_options_alloc());
    if (!options)
        return std::nullopt;
    options->save_alpha_channel = alpha ? 1 : 0;
    options->output_nclx_profile = nclx.get();
    // libheif leaves the nclx box out by default for the sake of old macOS releases; without it
    // a reader has to guess the matrix and range of the samples, so it is always written, next to
    // the ICC profile when there is one.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    options->save_two_colr_boxes_when_ICC_and_nclx_available = 1;

    heif_image_handle *rawHandle = nullptr;
    if (!ok(heif_context_encode_image(context.get(), heifImage, encoder.get(), options.get(), &rawHandle)))
        return std::nullopt;
    Handle handle(rawHandle);

    if (!exif.empty()
        && !ok(heif_context_add_exif_metadata(context.get(), handle.get(), exif.data(), int(exif.size()))))
        return std::nullopt;
    if (!xmp.empty()
        && !ok(heif_context_add_XMP_metadata(context.get(), handle.get(), xmp.data(), int(xmp.size()))))
        return std::nullopt;

    std::vector<std::uint8_t> out;
    heif_writer writer {};
    writer.writer_api_version = 1;
    writer.write = writeBytes;
    if (!ok(heif_context_write(context.get(), &writer, &out)) || out.empty())
        return std::nullopt;
    return out;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encode(
    const Image &image, const EncodeProperties &properties, const Settings &settings)
{
    if (!ImageDestinationPixels::isWritable(image))
        return std::nullopt;
    initializeLibheif();
    const bool alpha = image.hasAlpha();
    heif_image *rawImage = nullptr;
    if (!ok(heif_image_create(image.width, image.height, heif_colorspace_YCbCr, heif_chroma_420, &rawImage)))
        return std::nullopt;
    HeifImage heifImage(rawImage);
    if (!fillPlanes(image, heifImage.get(), alpha))
        return std::nullopt;
    const std::vector<std::uint8_t> icc =
        image.isGray() && !image.iccProfile.empty() ? rgbProfileForGray(image.iccProfile) : image.iccProfile;
    return encodePlanes(heifImage.get(), image.width, image.height, alpha, icc, properties, settings);
}

std::optional<std::vector<std::uint8_t>> encode(
    const PlanarImage &image, const EncodeProperties &properties, const Settings &settings)
{
    if (!image.planes || image.width <= 0 || image.height <= 0
        || heif_image_get_width(image.planes.get(), heif_channel_Y) != image.width
        || heif_image_get_height(image.planes.get(), heif_channel_Y) != image.height
        || heif_image_get_chroma_format(image.planes.get()) != heif_chroma_420)
        return std::nullopt;
    initializeLibheif();
    // The planes already hold what the nclx profile states (BT.601, full range).
    return encodePlanes(
        image.planes.get(), image.width, image.height, false, image.iccProfile, properties, settings);
}

} // namespace velmora::imageio::HEICEncoder
