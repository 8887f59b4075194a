/*
 * Opens a PNG held in memory, reports its properties and decodes its default image through libpng.
 * The constructor walks the chunks once and keeps the header fields, the image data total and the
 * colour and metadata chunks; the later calls answer from these, and only createImage runs libpng
 * over the bytes. decodeCost sits in front of that: it refuses frames other than the first, sizes
 * beyond the limits and files with too little image data before any pixels are allocated. Its
 * estimate must match the conversions readPixels asks of libpng. Failures come back as DecodeError
 * values, with libpng's jumps ending in readPixels and exceptions caught in the public methods.
 */
#include "platform/imageio/png/PNGDecoder.h"

#include "platform/imageio/ByteOrder.h"
#include "platform/imageio/ColorConversion.h"
#include "platform/imageio/MetadataReader.h"
#include "platform/imageio/png/PNGChunks.h"

#include <cmath>
#include <png.h>
#include <zlib.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace velmora::imageio {

namespace {

using ByteOrder::be32;

// pHYs keeps whole pixels per metre, so a writer stores round(dpi / 0.0254). When a whole DPI
// gives back exactly the stored value, that DPI is what was meant (5669 is 144 dpi, not
// 143.99): otherwise a 2x screenshot would not count as 144 dpi.
double dpiFromPixelsPerMetre(std::uint32_t perMetre)
{
    const double dpi = perMetre * 0.0254;
    const double whole = std::round(dpi);
    if (whole > 0 && std::round(whole / 0.0254) == double(perMetre))
        return whole;
    // No whole DPI fits: 1000 per metre is 25.4 dpi, but 25 dpi would have been stored as 984, so
    // the fraction is kept.
    return dpi;
}

// The largest length PNG allows a chunk. walkChunks holds width and height to it as well, so both
// fit a signed 32-bit integer.
constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;
// Deflate cannot expand data by more than about 1032 to 1.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Rows the decoded image grows by as image data arrives.
constexpr std::size_t kRowsPerBand = 64;

// A zlib stream inflated to at most `limit` bytes; none when it is broken or longer.
std::optional<std::vector<std::uint8_t>> inflateBounded(std::span<const std::uint8_t> in, std::size_t limit)
{
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    // zlib's next_in is not const by default, but inflate only reads through it.
    z.next_in = const_cast<Bytef *>(in.data());
    z.avail_in = uInt(std::min<std::size_t>(in.size(), 0xffffffffu));
    int status = Z_OK;
    while (status == Z_OK) {
        // Output is full and the stream has not ended. Any status but Z_STREAM_END makes the
        // result none, so a partial result is never returned.
        if (out.size() >= limit) {
            status = Z_BUF_ERROR;
            break;
        }
        // Growing by at most 64 KiB a round ties memory to what the stream really yields, not to
        // the limit. With a limit of 100000 the rounds offer 65536 and then 34464 bytes.
        const std::size_t chunk = std::min<std::size_t>(limit - out.size(), 64 * 1024);
        const std::size_t before = out.size();
        out.resize(before + chunk);
        z.next_out = out.data() + before;
        z.avail_out = uInt(chunk);
        // A stream cut short still returns Z_OK for the bytes it yields; the next round, with no
        // input left and no progress made, returns Z_BUF_ERROR and ends the loop.
        status = inflate(&z, Z_NO_FLUSH);
        // avail_out is the space left unused. With 65536 bytes before, a chunk of 65536 and 60000
        // left over, the size becomes 71072.
        out.resize(before + chunk - z.avail_out);
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            break; // the input ended before the stream did
    }
    inflateEnd(&z);
    // Z_STREAM_END also means that zlib's checksum matched. Input after the end of the stream is
    // ignored.
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// --- libpng glue -----------------------------------------------------------------------------

constexpr const char *kTruncated = "the data ends inside the image";

// What libpng's io pointer refers to. position never passes data.size(), so the subtraction in
// readFromMemory cannot wrap. It must outlive the reads, hence its place in createImage's frame.
struct MemoryReader
{
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

// libpng expects exactly `length` bytes or an error, never a short read. png_error does not
// return, so the copy below runs only when the bytes are there.
void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto *reader = static_cast<MemoryReader *>(png_get_io_ptr(png));
    if (length > reader->data.size() - reader->position)
        png_error(png, kTruncated);
    std::memcpy(out, reader->data.data() + reader->position, length);
    reader->position += length;
}

// Why a read failed: what libpng said, or what a check inside its jump scope found. A fixed buffer,
// so that recording it allocates nothing on the way to the jump.
struct ReadFailure
{
    DecodeError::Kind kind = DecodeError::corrupt;
    char message[160] = {};

    void set(DecodeError::Kind why, const char *text)
    {
        kind = why;
        // The text goes through "%s" so that a percent sign in it is not taken as a format; text
        // beyond 159 characters is cut and still terminated.
        std::snprintf(message, sizeof message, "%s", text);
    }
    DecodeError error() const { return {kind, message}; }
};

// libpng reports an error as text only, so the kind is picked from the wording. Our own text comes
// back unchanged and is compared whole; libpng may put a chunk name in front of its messages, so
// those are searched.
DecodeError::Kind kindOf(std::string_view message)
{
    if (message == kTruncated)
        return DecodeError::truncated;
    if (message.find("exceeds user limit") != std::string_view::npos)
        return DecodeError::tooLarge;
    if (message.find("memory") != std::string_view::npos)
        return DecodeError::outOfMemory;
    return DecodeError::corrupt;
}

// libpng's error callback, which must not return. The error pointer is the ReadFailure that
// ReadStruct registered; it is filled before the jump to the setjmp in readPixels, which then only
// has to return false.
[[noreturn]] void fail(png_structp png, png_const_charp message)
{
    static_cast<ReadFailure *>(png_get_error_ptr(png))->set(kindOf(message), message);
    png_longjmp(png, 1);
}
void ignoreWarning(png_structp, png_const_charp) { }

// Owns libpng's two structs and frees them on every way out of createImage. `info` stays null if
// either creation failed, so testing it alone is enough.
struct ReadStruct
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    ReadFailure failure;
    ReadStruct()
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, fail, ignoreWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    // A copy would free the same structs twice, and libpng holds the address of this object's
    // `failure`.
    ReadStruct(const ReadStruct &) = delete;
    ReadStruct &operator=(const ReadStruct &) = delete;
};

// Everything that owns memory lives in the caller's frame: libpng errors longjmp back into this
// function, past nothing with a destructor.
bool readPixels(png_structp png, png_infop info, const DecodeLimits &limits, ReadFailure &failure,
    Image &image, std::vector<png_bytep> &rows)
{
    // A libpng error further down resumes here with a nonzero value. Nothing but the return
    // follows, because locals changed since setjmp have indeterminate values after the jump.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, png_uint_32(limits.maxSide), png_uint_32(limits.maxSide));
    png_set_chunk_malloc_max(png, limits.maxInflatedSize);
    png_set_chunk_cache_max(png, 128);
    // Only the chunks that shape the pixels matter here; the walker reads colour and metadata chunks.
    static const png_byte ignored[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
                                      "sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // Each name takes five bytes with its NUL. The array is 91 bytes with the literal's own final
    // NUL, and 91 / 5 gives the 18 names. PLTE and tRNS are left out of the list because the
    // conversions below need them.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored, int(sizeof(ignored) / 5));
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // Checked before any row is allocated. This return involves no jump, so the failure has to be
    // set by hand.
    if (!limits.allowsSize(width, height)) {
        failure.set(DecodeError::tooLarge, "beyond the size limits");
        return false;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Values are scaled to the full range, not just widened: 15 in a 4-bit image becomes 255.
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // PNG stores 16-bit samples big-endian; the image holds them in the machine's order.
    if (bitDepth == 16 && std::endian::native == std::endian::little)
        png_set_swap(png);
    png_set_interlace_handling(png);
    // Applies the conversions to `info`. It must come after all of them and before the channel,
    // depth and row size queries, which would otherwise describe the file's layout.
    png_read_update_info(png, info);

    image.width = std::int32_t(width);
    image.height = std::int32_t(height);
    image.channels = png_get_channels(png, info);
    image.bitsPerComponent = png_get_bit_depth(png, info) == 16 ? 16 : 8;
    // libpng writes its own row size through the pointers it is given, so a row size different
    // from bytesPerRow() would run past the buffer or misplace rows.
    if (image.channels < 1 || image.channels > 4 || png_get_rowbytes(png, info) != image.bytesPerRow()) {
        failure.set(DecodeError::unsupported, "a pixel layout libpng does not expand to 8 or 16 bits");
        return false;
    }
    const std::size_t rowBytes = image.bytesPerRow();
    if (interlace != PNG_INTERLACE_NONE) {
        // Every pass of Adam7 touches rows all over the image.
        image.pixels.resize(rowBytes * height);
        // `pixels` must not be resized once these pointers are taken. The vector belongs to the
        // caller, so a jump skips no destructor.
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = image.pixels.data() + std::size_t(y) * rowBytes;
        png_read_image(png, rows.data());
        return true;
    }
    // Rows are taken on as they inflate, and the whole image is reserved once the first band
    // has: image data that breaks off early has cost only what it held.
    for (png_uint_32 y = 0; y < height; ++y) {
        // For 200 rows the size grows to 64, 128, 192 and then 200 rows, with the full reservation
        // made at row 64. Growth can move the buffer, so each row's address is computed anew
        // below.
        if (y % kRowsPerBand == 0) {
            if (y > 0 && image.pixels.capacity() < rowBytes * height)
                image.pixels.reserve(rowBytes * height);
            image.pixels.resize(rowBytes * std::min<std::size_t>(height, y + kRowsPerBand));
        }
        png_read_row(png, image.pixels.data() + std::size_t(y) * rowBytes, nullptr);
    }
    // png_read_end is not called, so a file that lacks its IEND chunk still decodes.
    return true;
}

// The NUL must follow at once, so a longer keyword with the same beginning does not match. The
// size test comes first and keeps both reads in range.
bool hasKeyword(std::span<const std::uint8_t> chunk, std::string_view keyword)
{
    return chunk.size() > keyword.size() && std::memcmp(chunk.data(), keyword.data(), keyword.size()) == 0
        && chunk[keyword.size()] == 0;
}

} // namespace

PNGDecoder::PNGDecoder(std::span<const std::uint8_t> data, const DecodeLimits &limits)
    : ImageSourceBase(ImageType::png, limits)
    , m_data(data)
{
    if (std::optional<DecodeError> error = walkChunks())
        setOpenError(std::move(*error));
}

// Returns an error only for a missing or invalid IHDR. m_iccp and m_xmp are set as views, so the
// file's bytes must stay in place while they are used.
std::optional<DecodeError> PNGDecoder::walkChunks()
{
    // A chunk that is damaged or cut short ends the walk: what was read so far stands.
    PNGChunks::Walker chunks(m_data);
    bool first = true, seenImageData = false;
    while (const std::optional<PNGChunks::Chunk> chunk = chunks.next()) {
        const std::string_view type = chunk->type;
        const std::span<const std::uint8_t> body = chunk->data;
        if (body.size() > kMaxChunkLength)
            break;
        if (first) {
            if (type != "IHDR" || body.size() != 13)
                return DecodeError {DecodeError::corrupt, "the file does not start with an IHDR chunk"};
            m_width = be32(body.data());
            m_height = be32(body.data() + 4);
            m_bitDepth = body[8];
            m_colorType = body[9];
            // has_single_bit accepts 1, 2, 4, 8 and 16 and refuses 0 and, say, 3. Grey takes all
            // five, palettes stop at 8, and the other colour types have only 8 or 16.
            const bool validDepth =
                (m_colorType == 0 && std::has_single_bit(unsigned(m_bitDepth)) && m_bitDepth <= 16)
                || (m_colorType == 3 && std::has_single_bit(unsigned(m_bitDepth)) && m_bitDepth <= 8)
                || ((m_colorType == 2 || m_colorType == 4 || m_colorType == 6)
                    && (m_bitDepth == 8 || m_bitDepth == 16));
            if (m_width == 0 || m_height == 0 || m_width > kMaxChunkLength || m_height > kMaxChunkLength
                || !validDepth)
                return DecodeError {DecodeError::corrupt, "an IHDR chunk of no valid size or depth"};
            // Set only after the checks, so count() is 0 for a header that was refused.
            m_hasHeader = true;
            first = false;
        } else if (type == "IDAT") {
            seenImageData = true;
            // Only the compressed size is summed; decodeCost weighs it against the rows promised.
            m_imageDataBytes += body.size();
        } else if (type == "IEND") {
            break;
        } else if (!seenImageData && type == "acTL" && body.size() >= 8) {
            m_animationFrames = be32(body.data());
        } else if (!seenImageData && type == "tRNS") {
            m_hasTransparency = true;
        } else if (!seenImageData && type == "iCCP" && m_iccp.empty()) {
            m_iccp = body;
        } else if (!seenImageData && type == "pHYs" && body.size() == 9) {
            // The exact size lets readProperties read byte 8, the unit, without a check of its
            // own.
            m_phys = body;
        } else if (type == "eXIf" && m_exif.empty()) {
            // Unlike the chunks above, eXIf and iTXt are also taken after the image data. The
            // first one that is not empty wins.
            m_exif = body;
        } else if (type == "iTXt" && m_xmp.empty() && hasKeyword(body, "XML:com.adobe.xmp")) {
            m_xmp = body;
        }
    }
    if (first)
        return DecodeError {DecodeError::truncated, "the file ends before its IHDR chunk"};
    return std::nullopt;
}

std::size_t PNGDecoder::count() const
{
    if (!m_hasHeader)
        return 0;
    // A frame count of 0 still leaves the default image. Frames past the first are counted and
    // have properties, but decodeCost refuses them.
    return m_animationFrames >= 1 ? m_animationFrames : 1;
}

// Every failure gives an empty profile, not an error, so a bad profile does not stop the image
// from being read.
std::vector<std::uint8_t> PNGDecoder::iccProfile() const
{
    // Name (1...79 bytes), NUL, compression method 0, zlib stream.
    const auto nul = std::find(m_iccp.begin(), m_iccp.end(), std::uint8_t(0));
    const std::size_t nameLength = std::size_t(nul - m_iccp.begin());
    if (nul == m_iccp.end() || nameLength < 1 || nameLength > 79 || m_iccp.size() < nameLength + 2
        || m_iccp[nameLength + 1] != 0)
        return {};
    auto profile = inflateBounded(m_iccp.subspan(nameLength + 2), limits().maxInflatedSize);
    // The profile's first four bytes give its own size. The size test comes first so that they can
    // be read, and the declared size may not exceed what was inflated.
    if (!profile || profile->size() < 132 || be32(profile->data()) > profile->size()
        || be32(profile->data()) < 132)
        return {};
    // Drops bytes after the declared end: 3150 inflated bytes that declare 3144 keep 3144.
    profile->resize(be32(profile->data()));
    return std::move(*profile);
}

DecodeResult<ImageProperties> PNGDecoder::readProperties(std::size_t index, bool withMetadata) const
{
    if (index >= count())
        return std::unexpected(noImage(index));
    try {
        ImageProperties props;
        props.pixelWidth = m_width;
        props.pixelHeight = m_height;
        // Palette indices may be 1 to 8 bits wide, but the colours they select have 8 bits per
        // component.
        props.depth = m_colorType == 3 ? 8 : m_bitDepth;
        // Bit 2 of the colour type means colour and bit 4 alpha. A palette is type 3, which has
        // bit 2 set, so it counts as rgb.
        props.colorModel = (m_colorType & 2) ? ColorModel::rgb : ColorModel::gray;
        props.hasAlpha = (m_colorType & 4) || m_hasTransparency;
        // Read even without withMetadata, because the orientation and the fallback resolution come
        // from it.
        if (!m_exif.empty())
            MetadataReader::readExif(props.metadata, m_exif);
        props.orientation = MetadataReader::orientation(props.metadata.exif);
        if (!m_phys.empty() && m_phys[8] == 1) { // pixels per metre
            const std::uint32_t x = be32(m_phys.data()), y = be32(m_phys.data() + 4);
            if (x > 0 && y > 0) {
                props.dpiWidth = dpiFromPixelsPerMetre(x);
                props.dpiHeight = dpiFromPixelsPerMetre(y);
            }
        }
        // Exif resolution is used only when pHYs gave none: absent, without a unit, or with a zero
        // on either axis.
        if (!props.dpiWidth) {
            if (auto dpi = MetadataReader::resolution(props.metadata.exif)) {
                props.dpiWidth = dpi->first;
                props.dpiHeight = dpi->second;
            }
        }
        if (!withMetadata)
            return props;
        props.iccProfile = iccProfile();
        if (!m_xmp.empty()) {
            // Keyword "XML:com.adobe.xmp" NUL, compression flag, method, language NUL, translated keyword
            // NUL, text.
            std::span<const std::uint8_t> rest = m_xmp.subspan(18);
            // The 18 bytes skipped are the 17 of the keyword and its NUL, which hasKeyword has
            // already found there.
            if (rest.size() >= 2) {
                const bool compressed = rest[0] == 1;
                rest = rest.subspan(2);
                // Skips the language and the translated keyword. "en", NUL, NUL, text loses "en"
                // and its NUL first, then the lone NUL. A missing NUL leaves nothing.
                for (int field = 0; field < 2 && !rest.empty(); ++field) {
                    const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t(0));
                    rest = nul == rest.end() ? std::span<const std::uint8_t>()
                                             : rest.subspan(std::size_t(nul - rest.begin()) + 1);
                }
                // Declared outside the branch because `rest` may point into it until readXmp has
                // run.
                std::optional<std::vector<std::uint8_t>> inflated;
                if (compressed) {
                    inflated = inflateBounded(rest, limits().maxInflatedSize);
                    rest =
                        inflated ? std::span<const std::uint8_t>(*inflated) : std::span<const std::uint8_t>();
                }
                MetadataReader::readXmp(props.metadata,
                    std::string_view(reinterpret_cast<const char *>(rest.data()), rest.size()));
            }
        }
        return props;
    } catch (...) {
        return std::unexpected(DecodeError::fromCurrentException());
    }
}

DecodeResult<DecodeCost> PNGDecoder::decodeCost(std::size_t index) const
{
    if (index >= count())
        return std::unexpected(noImage(index));
    if (index > 0)
        return decodeFailure(
            DecodeError::unsupported, "only the default image of an animated PNG is decoded");
    if (!withinLimits(m_width, m_height))
        return std::unexpected(tooLarge(m_width, m_height));
    // Image data that cannot inflate to the rows the header promises is cut short: refuse it before
    // allocating rows for nothing (a few hundred bytes could otherwise claim gigabytes).
    const int channels = m_colorType == 2 ? 3 : m_colorType == 4 ? 2 : m_colorType == 6 ? 4 : 1;
    // Bytes of a row as stored in the file, rounded up: 10 one-bit pixels take 2 bytes.
    const std::uint64_t rowBytes = (std::uint64_t(m_width) * channels * m_bitDepth + 7) / 8;
    // Each row also carries a filter byte. For 10000 x 10000 at 8-bit RGB that makes 300010000
    // bytes, so fewer than 290707 bytes of image data are refused. The added 1024 is slack for
    // small images.
    if (m_imageDataBytes * kMaxDeflateRatio + 1024 < std::uint64_t(m_height) * (rowBytes + 1))
        return decodeFailure(
            DecodeError::truncated, "too little image data for the rows the header promises");
    // Palettes and tRNS become colour and alpha channels, small depths 8 bits.
    const bool alphaFromTransparency = m_hasTransparency && (m_colorType & 4) == 0;
    // Follows readPixels: a palette image with tRNS takes 4 bytes a pixel, a 1-bit grey one takes
    // 1. tRNS adds no channel where the colour type already has alpha.
    const int decodedChannels = (m_colorType == 3 ? 3 : channels) + (alphaFromTransparency ? 1 : 0);
    const std::int64_t imageBytes =
        std::int64_t(m_width) * m_height * decodedChannels * (m_bitDepth == 16 ? 2 : 1);
    // libpng's own: two rows, and the row pointers of an interlaced image.
    const std::int64_t libpng = 2 * std::int64_t(rowBytes + 1) + std::int64_t(m_height) * 8;
    // The total first, then the image alone. A 1000 x 500 palette image of 8 bits with tRNS gives
    // 2006002 and 2000000.
    return DecodeCost {imageBytes + libpng, imageBytes};
}

DecodeResult<Image> PNGDecoder::createImage(std::size_t index) const
{
    if (const DecodeResult<DecodeCost> cost = withinBudget(decodeCost(index)); !cost)
        return std::unexpected(cost.error());
    try {
        // This, the reader, the image and the row pointers live here and not in readPixels, so a
        // jump there skips no destructor.
        ReadStruct read;
        if (!read.info)
            return decodeFailure(DecodeError::outOfMemory, "libpng's read structures");
        // Starts at byte 0 because libpng reads and checks the signature itself; the chunk walk
        // passes over it.
        MemoryReader reader {m_data, 0};
        png_set_read_fn(read.png, &reader, readFromMemory);
        Image image;
        std::vector<png_bytep> rows;
        if (!readPixels(read.png, read.info, limits(), read.failure, image, rows))
            return std::unexpected(read.failure.error());
        std::vector<std::uint8_t> profile = iccProfile();
        // The profile is attached only if it suits the decoded grey or colour pixels; otherwise
        // the image goes out without one.
        if (ColorConversion::profileMatches(profile, image.isGray()))
            image.iccProfile = std::move(profile);
        return image;
    } catch (...) {
        return std::unexpected(DecodeError::fromCurrentException());
    }
}

} // namespace velmora::imageio
