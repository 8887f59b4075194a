/*
 * Adapts libde265 to libheif's decoder plugin interface: install() registers the callback table,
 * then libheif creates a decoder, pushes length-prefixed NAL units into it and asks for an image.
 * Each decoded picture is copied into a libheif image and given the bitstream's colour
 * description; when the data holds several, the last one is returned. Callers steer this through
 * two thread-local values set by scoped objects: the worker count read when a decoder is created,
 * and the capture that can take the finished image away from libheif.
 */
#include "platform/imageio/heif/HEVCDecoderPlugin.h"

#include "platform/imageio/ByteOrder.h"
#include "platform/imageio/DecodeLimits.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <cstring>
#include <mutex>
#include <new>

namespace velmora::imageio::HEVCDecoderPlugin {

namespace {

// libheif's built-in libde265 decoder has priority 100; the highest wins.
constexpr int kPriority = 110;

// heif_error carries only a pointer to its message, so these have static storage and outlive the
// call that returns them.
constexpr char kSuccess[] = "Success";
constexpr char kCaptured[] = "Picture kept for re-encoding";

// Being thread-local, both start at these defaults on every new thread, so a grant or capture made
// on one thread is not seen by decodes running on another.
thread_local int t_threads = 1;
thread_local Capture *t_capture = nullptr;

struct Decoder
{
    de265_decoder_context *context = nullptr;
    // Decides in describeColour whether a bad colour value fails the image or only adds a warning.
    bool strict = false;
};

heif_error failure(heif_error_code code, heif_suberror_code subcode, const char *message)
{
    return {code, subcode, message};
}

const char *pluginName()
{
    return "Velmora libde265 HEVC decoder (parallel wavefront rows)";
}

void initPlugin()
{
    de265_init();
}

void deinitPlugin()
{
    de265_free();
}

int supportsFormat(heif_compression_format format)
{
    // Zero tells libheif that the format is not handled here.
    return format == heif_compression_HEVC ? kPriority : 0;
}

heif_error newDecoder(void **out)
{
    Decoder *decoder = nullptr;
    // The caller is libheif's plugin interface, so an allocation failure becomes an error value
    // rather than an exception passing through it.
    try {
        decoder = new Decoder;
    } catch (const std::bad_alloc &) {
        return failure(heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory");
    }
    decoder->context = de265_new_decoder();
    if (!decoder->context) {
        delete decoder;
        return failure(heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory");
    }
    // The grant is read once, here: changing it later does not affect a decoder that already
    // exists.
    de265_start_worker_threads(decoder->context, t_threads);
    *out = decoder;
    return {heif_error_Ok, heif_suberror_Unspecified, kSuccess};
}

void freeDecoder(void *raw)
{
    auto *decoder = static_cast<Decoder *>(raw);
    de265_free_decoder(decoder->context);
    delete decoder;
}

void setStrictDecoding(void *raw, int strict)
{
    static_cast<Decoder *>(raw)->strict = strict != 0;
}

// libheif hands over NAL units each behind a 4-byte big-endian length.
heif_error pushData(void *raw, const void *data, size_t size)
{
    auto *decoder = static_cast<Decoder *>(raw);
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    std::size_t at = 0;
    while (at < size) {
        // Both checks subtract from size, which cannot wrap because at never exceeds it. With 10
        // bytes and a length of 6, at goes to 4, 6 bytes remain and the unit is taken; a length of
        // 7 is refused. Empty data succeeds without pushing anything.
        if (size - at < 4)
            return failure(
                heif_error_Decoder_plugin_error, heif_suberror_End_of_data, "truncated NAL length");
        const std::size_t length = ByteOrder::be32(bytes + at);
        at += 4;
        if (length > size - at)
            return failure(
                heif_error_Decoder_plugin_error, heif_suberror_End_of_data, "NAL unit past the data");
        de265_push_NAL(decoder->context, bytes + at, int(length), 0, nullptr);
        at += length;
    }
    return {heif_error_Ok, heif_suberror_Unspecified, kSuccess};
}

// The picture as a libheif image: its planes copied at their own bit depth.
heif_error toHEIFImage(const de265_image *picture, heif_image **out)
{
    const de265_chroma chroma = de265_get_chroma_format(picture);
    const bool mono = chroma == de265_chroma_mono;
    const int width = de265_get_image_width(picture, 0);
    const int height = de265_get_image_height(picture, 0);
    // libheif bounds the image it asks for; a picture the bitstream makes larger is refused too.
    if (!DecodeLimits {}.allowsSize(width, height))
        return failure(heif_error_Decoder_plugin_error, heif_suberror_Invalid_image_size, "picture size");
    // The luma depth is used for the whole image; a chroma plane of another depth is refused in
    // the loop below.
    const int bits = de265_get_bits_per_pixel(picture, 0);
    // The cast to heif_chroma relies on both libraries numbering monochrome, 4:2:0, 4:2:2 and
    // 4:4:4 alike, from 0 to 3.
    heif_error error = heif_image_create(
        width, height, mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, heif_chroma(chroma), out);
    if (error.code != heif_error_Ok)
        return error;
    static constexpr heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int w = de265_get_image_width(picture, c);
        const int h = de265_get_image_height(picture, c);
        int sourceStride = 0;
        const std::uint8_t *source = de265_get_image_plane(picture, c, &sourceStride);
        if (de265_get_bits_per_pixel(picture, c) != bits || w <= 0 || h <= 0 || w > width || h > height
            || !source) {
            // Clearing *out after the release matters: decodeImage releases whatever is still
            // there when an error comes back, and would otherwise free the image twice.
            heif_image_release(*out);
            *out = nullptr;
            return failure(heif_error_Decoder_plugin_error, heif_suberror_Unsupported_color_conversion,
                "planes of different depths or sizes");
        }
        error = heif_image_add_plane(*out, channels[c], w, h, bits);
        int stride = 0;
        std::uint8_t *plane =
            error.code == heif_error_Ok ? heif_image_get_plane(*out, channels[c], &stride) : nullptr;
        if (!plane) {
            heif_image_release(*out);
            *out = nullptr;
            return error.code != heif_error_Ok
                ? error
                : failure(heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory");
        }
        // Samples deeper than 8 bits take two bytes: a 100-sample row is 100 bytes at 8 bits and
        // 200 at 10, where (10 + 7) / 8 gives 2. Rows are copied one by one because the two
        // strides may differ.
        const std::size_t rowBytes = std::size_t(w) * std::size_t((bits + 7) / 8);
        for (int y = 0; y < h; ++y)
            std::memcpy(plane + std::size_t(y) * std::size_t(stride),
                source + std::size_t(y) * std::size_t(sourceStride), rowBytes);
    }
    return {heif_error_Ok, heif_suberror_Unspecified, kSuccess};
}

Colour colourOf(const de265_image *picture)
{
    // Plain values are copied out, so the result stays usable after libde265 takes the picture
    // back.
    return {de265_get_image_colour_primaries(picture), de265_get_image_transfer_characteristics(picture),
        de265_get_image_matrix_coefficients(picture), de265_get_image_full_range_flag(picture) != 0};
}

// The bitstream's colour description on the image, as libheif's own decoder states it (libheif
// converts with it when the file's metadata gives none). Values out of range are dropped, or,
// with strict decoding, fail the image.
heif_error describeColour(const Decoder &decoder, const Colour &colour, heif_image *image)
{
    heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
    if (!nclx)
        return failure(heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory");
    const heif_error checks[] = {
        heif_nclx_color_profile_set_color_primaries(nclx, std::uint16_t(colour.primaries)),
        heif_nclx_color_profile_set_transfer_characteristics(nclx, std::uint16_t(colour.transfer)),
        heif_nclx_color_profile_set_matrix_coefficients(nclx, std::uint16_t(colour.matrix)),
    };
    // Without strict decoding every rejected value leaves its own warning and the remaining ones
    // still apply. With it, the first rejected value is returned, and the image is left for
    // decodeImage to release.
    for (const heif_error &check : checks) {
        if (check.code == heif_error_Ok)
            continue;
        if (decoder.strict) {
            heif_nclx_color_profile_free(nclx);
            return check;
        }
        heif_image_add_decoding_warning(image, check);
    }
    nclx->full_range_flag = colour.fullRange ? 1 : 0;
    const heif_error error = heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
    return error;
}

heif_error decodeImage(void *raw, heif_image **out)
{
    auto *decoder = static_cast<Decoder *>(raw);
    *out = nullptr;
    // Marks the end of the input, so libde265 also gives out pictures it was holding back for more
    // data.
    de265_flush_data(decoder->context);
    int pictures = 0;
    bool plain8Bit420 = false;
    Colour colour;
    int more = 1;
    // As libheif's own decoder does: every picture the data holds, the last one kept.
    while (more) {
        more = 0;
        // An error here only ends the loop: a picture converted in an earlier round is still
        // returned, and the call fails only if there is none.
        if (de265_decode(decoder->context, &more) != DE265_OK)
            break;
        const de265_image *picture = de265_get_next_picture(decoder->context);
        // A decoding step may finish without a picture to show; the loop goes on as long as
        // libde265 reports more work.
        if (!picture)
            continue;
        ++pictures;
        if (*out)
            heif_image_release(*out);
        *out = nullptr;
        colour = colourOf(picture);
        // Noted while the picture is still held, since the capture check runs after it has been
        // released. Like colour, it describes the last picture.
        plain8Bit420 =
            de265_get_chroma_format(picture) == de265_chroma_420 && de265_get_bits_per_pixel(picture, 0) == 8;
        heif_error error = toHEIFImage(picture, out);
        if (error.code == heif_error_Ok)
            error = describeColour(*decoder, colour, *out);
        // Comes after the planes are copied, because their memory belongs to libde265, and before
        // the error check, so the failing path gives the picture back too.
        de265_release_next_picture(decoder->context);
        if (error.code != heif_error_Ok) {
            if (*out)
                heif_image_release(*out);
            *out = nullptr;
            return error;
        }
    }
    if (!*out)
        return failure(heif_error_Decoder_plugin_error, heif_suberror_Unspecified, "no picture decoded");
    if (Capture *capture = t_capture) {
        // The count runs across calls. A first image with one picture makes it 1 and may be kept;
        // a second makes it 2, so the planes kept earlier are dropped and this image goes to
        // libheif as usual.
        capture->pictures += pictures;
        capture->planes.reset();
        if (capture->pictures == 1 && plain8Bit420 && capture->accepts(colour)) {
            try {
                capture->planes = std::shared_ptr<heif_image>(*out, heif_image_release);
            } catch (...) {
                *out = nullptr; // released by the shared pointer that failed to take it
                return failure(
                    heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory");
            }
            capture->colour = colour;
            *out = nullptr;
            // Ownership has moved to the capture, so libheif gets a null image and an error that
            // stops its own processing. The caller tells this from a real failure by planes being
            // set.
            return failure(heif_error_Decoder_plugin_error, heif_suberror_Unspecified, kCaptured);
        }
    }
    return {heif_error_Ok, heif_suberror_Unspecified, kSuccess};
}

// Registered by address, so it needs static storage. The entries are positional and must follow
// the field order of libheif's struct.
const heif_decoder_plugin kPlugin {
    3, // API version: id_name and strict decoding
    pluginName,
    initPlugin,
    deinitPlugin,
    supportsFormat,
    newDecoder,
    freeDecoder,
    pushData,
    decodeImage,
    setStrictDecoding,
    "velmora-libde265",
};

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        heif_init(nullptr);
        heif_register_decoder_plugin(&kPlugin);
    });
}

ThreadGrant::ThreadGrant(int threads)
    : m_previous(t_threads)
{
    // Zero or a negative count becomes 1. Grants nest: a grant of 2 inside one of 4 applies until
    // it ends, then 4 returns, so they must end in reverse order on the thread that made them.
    t_threads = threads < 1 ? 1 : threads;
}

ThreadGrant::~ThreadGrant()
{
    t_threads = m_previous;
}

Capture::Capture(bool (*acceptsColour)(const Colour &))
    : accepts(acceptsColour)
    , m_previous(t_capture)
{
    // The innermost capture alone receives and counts pictures; an enclosing one sees nothing
    // until this one ends. The thread keeps a bare pointer to it, so it must be destroyed on the
    // same thread.
    t_capture = this;
}

Capture::~Capture()
{
    t_capture = m_previous;
}

} // namespace velmora::imageio::HEVCDecoderPlugin
