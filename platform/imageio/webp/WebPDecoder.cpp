/*
 * Turns WebP bytes held by the caller into properties, cost estimates and pixels. The constructor
 * settles size, alpha, animation and frame count once, and the const methods rely on those fields;
 * after an open error the frame count stays 0, so any index is refused. Full images and thumbnails
 * share one path: the cost is checked against the budget, then a still goes through libwebp's
 * one-shot decoder, while an animation is replayed up to the wanted frame. The bytes are only
 * viewed, so they must outlive the decoder.
 */
#include "platform/imageio/webp/WebPDecoder.h"

#include "platform/imageio/ColorConversion.h"
#include "platform/imageio/MetadataReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <optional>

namespace velmora::imageio {

namespace {

struct DemuxDeleter
{
    void operator()(WebPDemuxer *demux) const { WebPDemuxDelete(demux); }
};
using Demux = std::unique_ptr<WebPDemuxer, DemuxDeleter>;

struct AnimDecoderDeleter
{
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Only wraps pointer and size: a demuxer or animation decoder built on it reads the same bytes in
// place.
WebPData webpData(std::span<const std::uint8_t> data)
{
    return WebPData {data.data(), data.size()};
}

DecodeError errorOf(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return {DecodeError::outOfMemory, "libwebp ran out of memory"};
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return {DecodeError::unsupported, "a WebP feature libwebp does not decode"};
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return {DecodeError::truncated, "the data ends inside the image"};
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_USER_ABORT:
        return {DecodeError::corrupt, "libwebp stopped decoding"};
    default:
        return {DecodeError::corrupt, "a bitstream libwebp cannot decode"};
    }
}

// libwebp reads a bitstream's headers (VP8's frame header, VP8L's transforms and Huffman codes)
// before it looks at the output buffer, and answers VP8_STATUS_INVALID_PARAM for an external one
// that is empty: so headers that do not decode are found before the image is allocated for them.
// What libwebp found in them otherwise.
std::optional<DecodeError> headerError(std::span<const std::uint8_t> data)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return DecodeError {DecodeError::unsupported, "a libwebp of another version"};
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
    // The good outcome: libwebp got past the headers and objected only to the missing buffer. It
    // must be caught before errorOf, whose default would call the file corrupt.
    if (status == VP8_STATUS_INVALID_PARAM)
        return std::nullopt;
    return errorOf(status);
}

} // namespace

WebPDecoder::WebPDecoder(std::span<const std::uint8_t> data, const DecodeLimits &limits)
    : ImageSourceBase(ImageType::webp, limits)
    , m_data(data)
{
    WebPBitstreamFeatures features;
    if (const VP8StatusCode status = WebPGetFeatures(m_data.data(), m_data.size(), &features);
        status != VP8_STATUS_OK) {
        setOpenError(errorOf(status));
        return;
    }
    if (features.width < 1 || features.height < 1) {
        setOpenError({DecodeError::corrupt, "an image of no size"});
        return;
    }
    m_width = features.width;
    m_height = features.height;
    m_hasAlpha = features.has_alpha;
    m_animated = features.has_animation;
    // libwebp reports 1 for lossy, 2 for lossless and 0 for undefined or mixed; the flag only
    // feeds the memory estimate.
    m_lossless = features.format == 2;
    if (!m_animated) {
        m_frames = 1;
        return;
    }
    const WebPData whole = webpData(m_data);
    Demux demux(WebPDemux(&whole));
    if (!demux) {
        setOpenError({DecodeError::corrupt, "an animation libwebp's demuxer cannot read"});
        return;
    }
    // The demuxer's canvas size replaces the header's, since composed frames cover the canvas;
    // decodeFrame refuses a decoder that reports another size.
    m_frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
    m_width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    m_height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
}

// Copies the payload of the first chunk with this code, so the result outlives the demuxer. Empty
// both when the chunk is absent and when the container cannot be parsed. Each call parses the
// container anew.
std::vector<std::uint8_t> WebPDecoder::chunk(const char *fourcc) const
{
    const WebPData whole = webpData(m_data);
    Demux demux(WebPDemux(&whole));
    if (!demux)
        return {};
    WebPChunkIterator it;
    std::vector<std::uint8_t> bytes;
    if (WebPDemuxGetChunk(demux.get(), fourcc, 1, &it))
        bytes.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
    return bytes;
}

DecodeResult<ImageProperties> WebPDecoder::readProperties(std::size_t index, bool withMetadata) const
{
    if (index >= m_frames)
        return std::unexpected(noImage(index));
    try {
        ImageProperties props;
        props.pixelWidth = m_width;
        props.pixelHeight = m_height;
        props.depth = 8;
        props.colorModel = ColorModel::rgb;
        props.hasAlpha = m_hasAlpha;
        // EXIF is read even without withMetadata, because orientation and resolution are looked up
        // in it afterwards.
        MetadataReader::readExif(props.metadata, chunk("EXIF"));
        props.orientation = MetadataReader::orientation(props.metadata.exif);
        if (auto dpi = MetadataReader::resolution(props.metadata.exif)) {
            props.dpiWidth = dpi->first;
            props.dpiHeight = dpi->second;
        }
        if (withMetadata) {
            props.iccProfile = chunk("ICCP");
            // Chunk codes are four characters long, hence the trailing space.
            const std::vector<std::uint8_t> xmp = chunk("XMP ");
            MetadataReader::readXmp(
                props.metadata, std::string_view(reinterpret_cast<const char *>(xmp.data()), xmp.size()));
        }
        return props;
    } catch (...) {
        return std::unexpected(DecodeError::fromCurrentException());
    }
}

// A scaledWidth of 0 means full size; otherwise libwebp scales while decoding, straight into
// image.pixels.
DecodeResult<Image> WebPDecoder::decodeStill(int scaledWidth, int scaledHeight) const
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return decodeFailure(DecodeError::unsupported, "a libwebp of another version");
    if (std::optional<DecodeError> error = headerError(m_data))
        return std::unexpected(std::move(*error));
    const bool scaling = scaledWidth > 0;
    Image image;
    image.width = std::int32_t(scaling ? scaledWidth : m_width);
    image.height = std::int32_t(scaling ? scaledHeight : m_height);
    image.channels = m_hasAlpha ? 4 : 3;
    // Scaling filters the pixels, which is only right for premultiplied alpha.
    image.premultiplied = m_hasAlpha && scaling;
    image.pixels.resize(image.bytesPerRow() * std::size_t(image.height));
    config.options.use_scaling = scaling;
    config.options.scaled_width = scaledWidth;
    config.options.scaled_height = scaledHeight;
    // MODE_rgbA is premultiplied, MODE_RGBA straight; the choice has to agree with image.channels
    // and image.premultiplied above.
    config.output.colorspace = !m_hasAlpha ? MODE_RGB : scaling ? MODE_rgbA : MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = int(image.bytesPerRow());
    config.output.u.RGBA.size = image.pixels.size();
    const VP8StatusCode status = WebPDecode(m_data.data(), m_data.size(), &config);
    // The pixels are external memory, so this frees only what libwebp allocated itself and leaves
    // image.pixels intact.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return std::unexpected(errorOf(status));
    return image;
}

// The animation decoder has no random access, as a frame may build on the canvas before it: index
// 5 takes six calls to WebPAnimDecoderGetNext.
DecodeResult<Image> WebPDecoder::decodeFrame(std::size_t index) const
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return decodeFailure(DecodeError::unsupported, "a libwebp of another version");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData whole = webpData(m_data);
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&whole, &options));
    WebPAnimInfo info;
    // A null decoder short-circuits before info is read. The size must match because the copies
    // below count pixels from m_width and m_height.
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width != m_width
        || info.canvas_height != m_height)
        return decodeFailure(DecodeError::corrupt, "an animation libwebp cannot decode");
    std::uint8_t *canvas = nullptr;
    int timestamp = 0;
    for (std::size_t i = 0; i <= index; ++i)
        if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
            return decodeFailure(DecodeError::corrupt, "a frame libwebp cannot decode");
    Image image;
    image.width = std::int32_t(m_width);
    image.height = std::int32_t(m_height);
    image.channels = m_hasAlpha ? 4 : 3;
    image.pixels.resize(image.bytesPerRow() * std::size_t(image.height));
    const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
    // The canvas belongs to the decoder, so it is copied before the decoder goes. Both branches
    // take rows to be unpadded; the opaque one drops each fourth byte, moving pixel 2 from offset
    // 8 to offset 6.
    if (m_hasAlpha) {
        std::memcpy(image.pixels.data(), canvas, pixels * 4);
    } else {
        for (std::size_t i = 0; i < pixels; ++i)
            std::memcpy(image.pixels.data() + i * 3, canvas + i * 4, 3);
    }
    return image;
}

// Asking for the full size never shrinks: twice m_width is not below m_width, so
// thumbnailDecodeSize returns the whole image.
DecodeResult<Image> WebPDecoder::createImage(std::size_t index) const
{
    return decodeForThumbnail(index, m_width, m_height);
}

// A 4000 × 3000 still with a 200 × 150 target decodes at 400 × 300. With a 2000 × 1500 target,
// twice the target is no longer below the image, so it decodes whole, as animations do.
WebPDecoder::Size WebPDecoder::thumbnailDecodeSize(std::int64_t minWidth, std::int64_t minHeight) const
{
    // Let the decoder shrink to twice the target; the Lanczos filter does the rest.
    if (!m_animated && 2 * minWidth < m_width && 2 * minHeight < m_height)
        return {2 * minWidth, 2 * minHeight};
    return {m_width, m_height};
}

DecodeResult<DecodeCost> WebPDecoder::decodeCost(std::size_t index) const
{
    return decodeForThumbnailCost(index, m_width, m_height);
}

// The first value adds working memory to the image's own bytes, the second is the image alone. The
// limits are checked before the sides are multiplied. An opaque lossy 1000 × 800 still at full
// size counts 2400000 for pixels, 64000 for its width and 1048576 fixed: 3512576. Lossless adds
// 3200000.
DecodeResult<DecodeCost> WebPDecoder::decodeForThumbnailCost(
    std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const
{
    if (index >= m_frames)
        return std::unexpected(noImage(index));
    if (!withinLimits(m_width, m_height))
        return std::unexpected(tooLarge(m_width, m_height));
    const Size size = thumbnailDecodeSize(minWidth, minHeight);
    const std::int64_t imageBytes = size.width * size.height * (m_hasAlpha ? 4 : 3);
    const std::int64_t full = m_width * m_height;
    // libwebp's own, always at full size: VP8L decodes into an ARGB raster of the whole image,
    // VP8 keeps its alpha plane; composing an animation takes two RGBA canvases and a frame.
    std::int64_t libwebp = m_lossless ? full * 4 : m_hasAlpha ? full : 0;
    if (m_animated)
        libwebp = full * 12;
    return DecodeCost {imageBytes + libwebp + 64 * m_width + (1 << 20), imageBytes};
}

DecodeResult<Image> WebPDecoder::decodeForThumbnail(
    std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const
{
    if (const auto cost = withinBudget(decodeForThumbnailCost(index, minWidth, minHeight)); !cost)
        return std::unexpected(cost.error());
    try {
        DecodeResult<Image> image;
        if (m_animated) {
            image = decodeFrame(index);
        } else {
            const Size size = thumbnailDecodeSize(minWidth, minHeight);
            // Comparing widths is enough, as thumbnailDecodeSize shrinks both sides or neither.
            image = size.width < m_width ? decodeStill(int(size.width), int(size.height)) : decodeStill(0, 0);
        }
        if (image) {
            // A profile that profileMatches turns down is left off; the pixels are returned all
            // the same.
            std::vector<std::uint8_t> profile = chunk("ICCP");
            if (ColorConversion::profileMatches(profile, false))
                image->iccProfile = std::move(profile);
        }
        return image;
    } catch (...) {
        return std::unexpected(DecodeError::fromCurrentException());
    }
}

} // namespace velmora::imageio
