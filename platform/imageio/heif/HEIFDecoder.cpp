/*
 * Opens a HEIF file held in memory with libheif and turns its top-level images into properties,
 * interleaved RGB(A) pixels or, for re-encoding, the YCbCr planes as coded. The constructor either
 * fills m_ids or records an open error and leaves m_ids empty. Both create methods weigh the cost
 * first, then take a handle to the one image, decode it with decodeInterleaved and copy the result
 * with toImage. createImageForReencoding may instead lift the planes out of the HEVC decoder
 * through a capture. libheif reads the caller's bytes in place, so they must outlive the decoder.
 */
#include "platform/imageio/heif/HEIFDecoder.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/imageio/ByteOrder.h"
#include "platform/imageio/ColorConversion.h"
#include "platform/imageio/heif/HEIFItemInfo.h"
#include "platform/imageio/heif/HEVCDecoderPlugin.h"
#include "platform/imageio/MetadataReader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::imageio {

namespace {

// unique_ptr does not call its deleter for null, so an empty Handle releases nothing.
struct HandleDeleter
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// Sorts a libheif error by its code, and by its subcode where one code covers two cases. The
// message is copied into a string of its own, so the result does not depend on libheif's memory.
DecodeError errorOf(const heif_error &error)
{
    // A std::string cannot be built from a null pointer, so a missing message becomes an empty
    // one.
    std::string message = error.message ? error.message : "";
    switch (error.code) {
    case heif_error_Memory_allocation_error:
        // libheif's own bounds (DecodeLimits::maxHEIFSide) report themselves as allocation errors.
        if (error.subcode == heif_suberror_Security_limit_exceeded)
            return {DecodeError::tooLarge, std::move(message)};
        return {DecodeError::outOfMemory, std::move(message)};
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return {DecodeError::unsupported, std::move(message)};
    case heif_error_Invalid_input:
        // Data that ends too early is told apart from data that is wrong, so a caller can
        // distinguish a partial file from a damaged one.
        if (error.subcode == heif_suberror_End_of_data)
            return {DecodeError::truncated, std::move(message)};
        return {DecodeError::corrupt, std::move(message)};
    // Codes without a case of their own, such as a decoder's failure, count as corrupt.
    default:
        return {DecodeError::corrupt, std::move(message)};
    }
}

// The caller owns the handle: it is wrapped at once, so every later return releases it.
DecodeResult<Handle> imageHandle(heif_context *context, heif_item_id id)
{
    heif_image_handle *handle = nullptr;
    if (const heif_error error = heif_context_get_image_handle(context, id, &handle);
        error.code != heif_error_Ok)
        return std::unexpected(errorOf(error));
    return Handle(handle);
}

// `use` of the handle of image item `id`; why not, when there is none.
template<typename Use>
auto onHandle(heif_context *context, heif_item_id id, Use use) -> decltype(use(nullptr))
{
    // Exceptions stop here: one thrown inside `use`, such as std::bad_alloc while a pixel buffer
    // grows, comes back as an error value like libheif's own failures.
    try {
        const DecodeResult<Handle> handle = imageHandle(context, id);
        if (!handle)
            return std::unexpected(handle.error());
        // The handle is released once `use` has returned, so `use` must not keep the raw pointer.
        // The return type is deduced from use(nullptr), which is not run; it has to be a type that
        // can be built from std::unexpected.
        return use(handle->get());
    } catch (...) {
        return std::unexpected(DecodeError::fromCurrentException());
    }
}

struct ImageDeleter
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};

// Empty stands for a block that is missing, larger than maxSize or unreadable; the callers treat
// these alike. The size comes from the file, so it is checked before anything is allocated.
std::vector<std::uint8_t> metadataBlock(const heif_image_handle *handle, heif_item_id id, std::size_t maxSize)
{
    const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
    // A metadata item is at most a few megabytes; more would only be allocated for nothing.
    if (size == 0 || size > maxSize)
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (heif_image_handle_get_metadata(handle, id, bytes.data()).code != heif_error_Ok)
        return {};
    return bytes;
}

// Asks for the count first, then for at most that many ids of the given item type.
std::vector<heif_item_id> metadataIDs(const heif_image_handle *handle, const char *type)
{
    const int n = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (n <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<std::size_t>(n));
    // Cut to the number really written; otherwise the zeros left at the end would pass for item
    // ids. A negative result counts as none.
    ids.resize(std::size_t(
        std::max(0, heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), n))));
    return ids;
}

// Adds the Exif tags and, when withXmp is set, the XMP packet to `metadata`. Blocks that cannot be
// used are passed over without an error, so bad metadata does not make the image unreadable.
void readMetadata(const heif_image_handle *handle, Metadata &metadata, bool withXmp, std::size_t maxSize)
{
    for (heif_item_id id : metadataIDs(handle, "Exif")) {
        // A 4-byte big-endian offset to the TIFF header, counted from the end of the offset field.
        const std::vector<std::uint8_t> block = metadataBlock(handle, id, maxSize);
        // Without four bytes there is no offset to read, and the subtraction below would wrap
        // around.
        if (block.size() < 4)
            continue;
        const std::size_t offset = ByteOrder::be32(block.data());
        // The offset must leave at least one byte. A block of 20 bytes has 16 after the field, so
        // offsets 0 to 15 go on and 16 is passed over.
        if (offset >= block.size() - 4)
            continue;
        // With an offset of 6, the TIFF data starts at byte 10 of the block.
        MetadataReader::readExif(metadata, std::span(block).subspan(4 + offset));
        // The first block that yields tags wins; one that yields none lets the next be tried.
        if (!metadata.exif.empty())
            break;
    }
    // The pixels come out upright, so the stored orientation no longer describes them.
    try {
        // Were the tag kept, a viewer that honours it would turn the upright pixels a second time.
        // An exception from Exiv2 is swallowed, as it is no reason to lose the image.
        auto it = metadata.exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != metadata.exif.end())
            metadata.exif.erase(it);
    } catch (...) { }
    if (!withXmp)
        return;
    // XMP is stored as a MIME item, a kind that can hold other content too, so the content type
    // decides.
    for (heif_item_id id : metadataIDs(handle, "mime")) {
        const char *contentType = heif_image_handle_get_metadata_content_type(handle, id);
        if (!contentType || std::strcmp(contentType, "application/rdf+xml") != 0)
            continue;
        const std::vector<std::uint8_t> packet = metadataBlock(handle, id, maxSize);
        MetadataReader::readXmp(
            metadata, std::string_view(reinterpret_cast<const char *>(packet.data()), packet.size()));
        // Only the first RDF/XML item is used, even when its block came back empty.
        break;
    }
}

// Only the two ICC kinds carry raw profile bytes; a colour description by code points (nclx) gives
// an empty result here and is read by fileColour. As in metadataBlock, an oversized or unreadable
// profile is also empty.
std::vector<std::uint8_t> iccProfileOf(const heif_image_handle *handle, std::size_t maxSize)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0 || size > maxSize)
        return {};
    std::vector<std::uint8_t> profile(size);
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
        return {};
    return profile;
}

} // namespace

// Defined here because the header only forward-declares heif_context.
void HEIFDecoder::ContextDeleter::operator()(heif_context *context) const
{
    heif_context_free(context);
}

// The order matters: the items are counted before libheif sees the file, and the size limit and
// thread count are set before it reads. Each failure records an open error and returns with m_ids
// empty, so count() is 0. `data` is kept as a view, not copied.
HEIFDecoder::HEIFDecoder(std::span<const std::uint8_t> data, ImageType type, const DecodeLimits &limits)
    : ImageSourceBase(type, limits)
    , m_context(heif_context_alloc())
    , m_data(data)
{
    HEVCDecoderPlugin::install();
    // libheif takes time that grows with the square of the items while it reads a file: 16000
    // items (a grid of repeated tiles in 650 KB) cost it 9 seconds. Such files are not read.
    const std::optional<HEIFItemInfo::ItemCount> items = HEIFItemInfo::itemCount(data);
    if (!m_context) {
        setOpenError({DecodeError::outOfMemory, "libheif's context"});
        return;
    }
    // When the count could not be read, the file goes on to libheif, which judges it itself.
    if (items && items->declared > std::uint64_t(limits.maxHEIFItems)) {
        const std::string count = std::to_string(items->declared);
        // A count beyond the limit is called too large only if the box could hold it. With 1600
        // bytes left in the box, at most 100 entries of 16 bytes fit, so a declared 70000 is
        // corrupt instead.
        setOpenError(items->fits
                ? DecodeError {DecodeError::tooLarge,
                    count + " items, beyond the limit of " + std::to_string(limits.maxHEIFItems)}
                : DecodeError {DecodeError::corrupt, count + " items declared in a box too small for them"});
        return;
    }
    // HEIF images with a longer side are not decoded.
    heif_context_set_maximum_image_size_limit(m_context.get(), limits.maxHEIFSide);
    // The tiles of a grid image decode side by side, one per processor.
    heif_context_set_max_decoding_threads(m_context.get(), dispatch::activeProcessorCount());
    // The context keeps pointing into `data` after this call, and later decodes read from it.
    if (const heif_error error =
            heif_context_read_from_memory_without_copy(m_context.get(), data.data(), data.size(), nullptr);
        error.code != heif_error_Ok) {
        setOpenError(errorOf(error));
        return;
    }
    const int n = heif_context_get_number_of_top_level_images(m_context.get());
    if (n <= 0) {
        setOpenError({DecodeError::corrupt, "no top-level image"});
        return;
    }
    std::vector<heif_item_id> ids(static_cast<std::size_t>(n));
    // Cut to the ids really written, as in metadataIDs.
    ids.resize(std::size_t(
        std::max(0, heif_context_get_list_of_top_level_image_IDs(m_context.get(), ids.data(), n))));
    heif_item_id primary = 0;
    if (heif_context_get_primary_image_ID(m_context.get(), &primary).code == heif_error_Ok) {
        // Moves the primary image to the front and keeps the order of the others: 5, 7, 9 with
        // primary 9 becomes 9, 5, 7. If the primary is unknown or not in the list, libheif's order
        // stands.
        if (auto it = std::ranges::find(ids, primary); it != ids.end())
            std::rotate(ids.begin(), it, it + 1);
    }
    m_ids.assign(ids.begin(), ids.end());
}

HEIFDecoder::~HEIFDecoder() = default;

// Answers from the handle alone, without decoding pixels.
DecodeResult<ImageProperties> HEIFDecoder::readProperties(std::size_t index, bool withMetadata) const
{
    if (index >= m_ids.size())
        return std::unexpected(noImage(index));
    return onHandle(
        m_context.get(), m_ids[index], [&](const heif_image_handle *raw) -> DecodeResult<ImageProperties> {
            ImageProperties props;
            props.pixelWidth = heif_image_handle_get_width(raw);
            props.pixelHeight = heif_image_handle_get_height(raw);
            if (props.pixelWidth < 1 || props.pixelHeight < 1)
                return decodeFailure(DecodeError::corrupt, "an image of no size");
            props.orientation = 1;
            // libheif gives -1 when the depth is unknown, which becomes 8 here.
            props.depth = std::max(8, heif_image_handle_get_luma_bits_per_pixel(raw));
            props.colorModel = ColorModel::rgb;
            props.hasAlpha = heif_image_handle_has_alpha_channel(raw);
            // The Exif is read even when no metadata was asked for, because the resolution below
            // comes from it. XMP and the ICC profile wait for withMetadata.
            readMetadata(raw, props.metadata, withMetadata, limits().maxMetadataSize);
            if (auto dpi = MetadataReader::resolution(props.metadata.exif)) {
                props.dpiWidth = dpi->first;
                props.dpiHeight = dpi->second;
            }
            if (withMetadata)
                props.iccProfile = iccProfileOf(raw, limits().maxMetadataSize);
            return props;
        });
}

namespace {

// The file's own colour description, when it has one.
std::optional<HEVCDecoderPlugin::Colour> fileColour(const heif_image_handle *handle)
{
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
        return std::nullopt;
    // The fields are copied out because the profile belongs to the caller and is freed right
    // after.
    const HEVCDecoderPlugin::Colour colour {int(nclx->color_primaries), int(nclx->transfer_characteristics),
        int(nclx->matrix_coefficients), nclx->full_range_flag != 0};
    heif_nclx_color_profile_free(nclx);
    return colour;
}

// The samples the HEIC encoder writes: BT.601 matrix (either code point), full range.
bool isBt601FullRange(const HEVCDecoderPlugin::Colour &colour)
{
    // Primaries and transfer characteristics are not looked at: matrix and range alone settle how
    // YCbCr samples map to RGB.
    return (colour.matrix == heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G
               || colour.matrix == heif_matrix_coefficients_ITU_R_BT_601_6)
        && colour.fullRange;
}

// Has the signature of isBt601FullRange, so that either can be handed to a capture.
bool acceptsAnyColour(const HEVCDecoderPlugin::Colour &)
{
    return true;
}

using Decoded = std::unique_ptr<heif_image, ImageDeleter>;

// libheif's decode of the image as interleaved RGB(A), 8 or 16 bits; with a capture that takes
// the picture as coded, an error.
DecodeResult<Decoded> decodeInterleaved(const heif_image_handle *handle, bool alpha, bool deep)
{
    // Deep samples take two bytes each, low byte first, which is the layout toImage reads.
    const heif_chroma chroma = deep
        ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
        : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    // Default options: libheif applies clean aperture, rotation and mirroring itself.
    heif_image *decoded = nullptr;
    if (const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, nullptr);
        error.code != heif_error_Ok) {
        // Releases an image that was handed out along with the error.
        if (decoded)
            heif_image_release(decoded);
        return std::unexpected(errorOf(error));
    }
    return Decoded(decoded);
}

// Copies libheif's interleaved picture into an Image with tightly packed rows. `alpha` and `deep`
// must be the values the picture was decoded with, as they set the channel count and sample width
// used to read it.
DecodeResult<Image> toImage(const heif_image_handle *handle, heif_image *decodedRaw, bool alpha, bool deep,
    const DecodeLimits &limits)
{
    int stride = 0;
    const std::uint8_t *plane = heif_image_get_plane_readonly(decodedRaw, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decodedRaw, heif_channel_interleaved);
    const int height = heif_image_get_height(decodedRaw, heif_channel_interleaved);
    // The size is the decoded picture's own, not the handle's, so it is checked again before
    // memory is taken for it.
    if (!limits.allowsSize(width, height))
        return decodeFailure(DecodeError::tooLarge,
            "a decoded image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (!plane || stride < 0)
        return decodeFailure(DecodeError::corrupt, "libheif gave no interleaved plane");
    Image image;
    image.width = width;
    image.height = height;
    image.channels = alpha ? 4 : 3;
    image.bitsPerComponent = deep ? 16 : 8;
    image.premultiplied = alpha && heif_image_is_premultiplied_alpha(decodedRaw);
    // Each row is read for bytesPerRow() bytes, so a shorter stride would run past the end of the
    // plane on the last row.
    if (std::size_t(stride) < image.bytesPerRow())
        return decodeFailure(DecodeError::corrupt, "libheif gave rows shorter than the image");
    if (!deep) {
        // Copied in, never zero-filled first: each page is written once.
        image.pixels.reserve(image.bytesPerRow() * std::size_t(height));
        // A stride may include padding; copying row by row leaves it out.
        for (int y = 0; y < height; ++y) {
            const std::uint8_t *row = plane + std::size_t(y) * stride;
            image.pixels.insert(image.pixels.end(), row, row + image.bytesPerRow());
        }
    } else {
        image.pixels.resize(image.bytesPerRow() * std::size_t(height));
        // 10 or 12 significant bits, little-endian, widened to the full 16-bit range.
        const int bits =
            std::clamp(heif_image_get_bits_per_pixel_range(decodedRaw, heif_channel_interleaved), 9, 16);
        // The clamp to 9...16 keeps the shift valid whatever libheif reports. For 10 bits, max is
        // 1023.
        const std::uint32_t max = (1u << bits) - 1;
        auto *out = reinterpret_cast<std::uint16_t *>(image.pixels.data());
        const std::size_t samples = std::size_t(width) * image.channels;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t *row = plane + std::size_t(y) * stride;
            for (std::size_t i = 0; i < samples; ++i) {
                // Samples above max are cut to it. Adding max / 2 rounds to nearest: for 10 bits,
                // 1023 becomes 65535 and 512 becomes (33553920 + 511) / 1023 = 32800. Even at 16
                // bits the largest sum, 65535 * 65535 + 32767, still fits in 32 bits.
                const std::uint32_t v = std::min<std::uint32_t>(max, ByteOrder::le16(row + 2 * i));
                *out++ = std::uint16_t((v * 65535 + max / 2) / max);
            }
        }
    }
    std::vector<std::uint8_t> profile = iccProfileOf(handle, limits.maxMetadataSize);
    // A profile that does not pass is dropped, and the pixels stay as they are.
    if (ColorConversion::profileMatches(profile, false))
        image.iccProfile = std::move(profile);
    return image;
}

} // namespace

// Estimates memory from the handle's size, depth and alpha, without decoding. It also checks the
// index and the size limits for the two create methods.
DecodeResult<DecodeCost> HEIFDecoder::decodeCost(std::size_t index) const
{
    if (index >= m_ids.size())
        return std::unexpected(noImage(index));
    const DecodeResult<Handle> handle = imageHandle(m_context.get(), m_ids[index]);
    if (!handle)
        return std::unexpected(handle.error());
    const heif_image_handle *raw = handle->get();
    // Held in 64 bits so that the products below do not overflow an int.
    const std::int64_t width = heif_image_handle_get_width(raw), height = heif_image_handle_get_height(raw);
    if (!withinLimits(width, height))
        return std::unexpected(tooLarge(width, height));
    const bool alpha = heif_image_handle_has_alpha_channel(raw);
    const std::int64_t bytes = heif_image_handle_get_luma_bits_per_pixel(raw) > 8 ? 2 : 1;
    const std::int64_t imageBytes = width * height * (alpha ? 4 : 3) * bytes;
    // libheif's own: the decoded planes (up to 4:4:4 and alpha), then its interleaved RGB, which
    // is held while it is copied into the image.
    const std::int64_t planes = width * height * (alpha ? 4 : 3) * bytes;
    // The first figure is the peak, when two full buffers exist together, and the second is what
    // the finished image keeps. A 4000 x 3000 image of 8 bits without alpha gives 72,000,000 and
    // 36,000,000 bytes; a 10-bit one doubles both.
    return DecodeCost {std::max(planes, imageBytes) + imageBytes, imageBytes};
}

DecodeResult<Image> HEIFDecoder::createImage(std::size_t index) const
{
    // decodeCost refuses an index past the end, so this has to come before m_ids[index] is used.
    if (const DecodeResult<DecodeCost> cost = withinBudget(decodeCost(index)); !cost)
        return std::unexpected(cost.error());
    return onHandle(m_context.get(), m_ids[index], [&](const heif_image_handle *raw) -> DecodeResult<Image> {
        const bool alpha = heif_image_handle_has_alpha_channel(raw);
        // The same test as in decodeCost, so the buffers match the cost that was weighed.
        const bool deep = heif_image_handle_get_luma_bits_per_pixel(raw) > 8;
        // Stays in scope for the whole decode.
        const HEVCDecoderPlugin::ThreadGrant threads(dispatch::activeProcessorCount());
        const DecodeResult<Decoded> decoded = decodeInterleaved(raw, alpha, deep);
        if (!decoded)
            return std::unexpected(decoded.error());
        return toImage(raw, decoded->get(), alpha, deep, limits());
    });
}

// Gives the planes as coded when they can stand for the whole image, and otherwise the same
// interleaved image as createImage. The planes spare the picture a conversion to RGB and back.
DecodeResult<std::variant<PlanarImage, Image>> HEIFDecoder::createImageForReencoding(std::size_t index) const
{
    using Reencodable = std::variant<PlanarImage, Image>;
    // Weighed as the interleaved decode: the planes as coded never take more.
    if (const DecodeResult<DecodeCost> cost = withinBudget(decodeCost(index)); !cost)
        return std::unexpected(cost.error());
    return onHandle(
        m_context.get(), m_ids[index], [&](const heif_image_handle *raw) -> DecodeResult<Reencodable> {
            const int width = heif_image_handle_get_width(raw);
            const int height = heif_image_handle_get_height(raw);
            if (!withinLimits(width, height))
                return std::unexpected(tooLarge(width, height));
            const bool alpha = heif_image_handle_has_alpha_channel(raw);
            const bool deep = heif_image_handle_get_luma_bits_per_pixel(raw) > 8;
            // The planes as coded serve only when they are all there is to the image: 8 bits, no
            // alpha, one picture shown as coded, in the samples the encoder writes. The file's colour
            // description rules over the bitstream's (libheif converts with it), and the bitstream's
            // is only known once decoded, so the capture judges it.
            const auto colour = fileColour(raw);
            // The test that parses the file's boxes comes last, so it runs only when the cheaper
            // ones pass. A grid image fails it, since its item type is not 'hvc1'.
            const bool planar = !alpha && !deep && heif_image_handle_get_chroma_bits_per_pixel(raw) == 8
                && (!colour || isBt601FullRange(*colour))
                && HEIFItemInfo::isUntransformedHEVC(m_data, m_ids[index]);
            const HEVCDecoderPlugin::ThreadGrant threads(dispatch::activeProcessorCount());
            std::optional<HEVCDecoderPlugin::Capture> capture;
            // The capture must exist before the decode, which fills it. If the file describes its
            // colour, that was judged above and any bitstream colour will do; if not, the
            // bitstream's own must be BT.601 full range.
            if (planar)
                capture.emplace(colour ? acceptsAnyColour : isBt601FullRange);
            const DecodeResult<Decoded> decoded = decodeInterleaved(raw, alpha, deep);
            // Looked at before `decoded`, because a capture that took the picture makes
            // decodeInterleaved return an error even though all went well.
            if (capture && capture->planes && capture->pictures == 1) {
                heif_image *planes = capture->planes.get();
                // The item has no rotation, mirroring or clean aperture, so its picture must have
                // exactly the size the handle gave.
                if (heif_image_get_width(planes, heif_channel_Y) != width
                    || heif_image_get_height(planes, heif_channel_Y) != height)
                    return decodeFailure(
                        DecodeError::corrupt, "a coded picture of another size than its item");
                // The planes move into the image here, leaving the capture without them.
                PlanarImage image {
                    width, height, iccProfileOf(raw, limits().maxMetadataSize), std::move(capture->planes)};
                // The same rule for profiles as in toImage.
                if (!ColorConversion::profileMatches(image.iccProfile, false))
                    image.iccProfile.clear();
                return Reencodable(std::move(image));
            }
            // Reached without a capture, or with one that did not end up with exactly one picture.
            // If the capture turned the picture down for its colour, the interleaved decode is
            // used instead; an error here is a real one.
            if (!decoded)
                return std::unexpected(decoded.error());
            DecodeResult<Image> image = toImage(raw, decoded->get(), alpha, deep, limits());
            if (!image)
                return std::unexpected(std::move(image.error()));
            return Reencodable(std::move(*image));
        });
}

} // namespace velmora::imageio
