#include "platform/imageio/tiff/TIFFDecoder.h"

#include "platform/imageio/ColorConversion.h"
#include "platform/imageio/MetadataReader.h"
#include "platform/imageio/jpeg/JPEGErrorManager.h"
#include "platform/imageio/tiff/TIFFMemoryFile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace velmora::imageio {

namespace {

// More samples per pixel than this is no photograph.
constexpr std::uint16_t kMaxSamplesPerPixel = 8;

using Tiff = TIFFMemoryFile::Handle;

// --- one directory ---------------------------------------------------------------------------

struct Layout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t inkSet = INKSET_CMYK;
    int colorSamples = 1;
    bool hasAlpha = false;
    bool associatedAlpha = false;

    int colorSamplesFor(std::uint16_t photo) const
    {
        switch (photo) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_PALETTE:
        case PHOTOMETRIC_MASK:
            return 1;
        case PHOTOMETRIC_SEPARATED:
            return std::min<int>(4, samplesPerPixel);
        default:
            return std::min<int>(3, samplesPerPixel);
        }
    }
};

bool readLayout(TIFF *tif, Layout &layout)
{
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width)
        || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &layout.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &layout.inkSet);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric))
        layout.photometric = layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    layout.colorSamples = layout.colorSamplesFor(layout.photometric);
    std::uint16_t extraCount = 0;
    std::uint16_t *extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    if (extraCount > 0 && extraTypes && layout.samplesPerPixel > layout.colorSamples) {
        // An unspecified extra sample is taken for associated alpha, as libtiff itself does.
        layout.hasAlpha = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA
            || extraTypes[0] == EXTRASAMPLE_UNSPECIFIED;
        layout.associatedAlpha = layout.hasAlpha && extraTypes[0] != EXTRASAMPLE_UNASSALPHA;
    }
    return layout.width > 0 && layout.height > 0;
}

ColorModel colorModelOf(std::uint16_t photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MASK:
        return ColorModel::gray;
    case PHOTOMETRIC_SEPARATED:
        return ColorModel::cmyk;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        return ColorModel::lab;
    default:
        return ColorModel::rgb;
    }
}

std::vector<std::uint8_t> iccProfileOf(TIFF *tif)
{
    std::uint32_t size = 0;
    void *data = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data) || !data || size == 0)
        return {};
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

// --- pixels ----------------------------------------------------------------------------------

// How the pixels of a directory are read: straight into the image in its own depth (8- and 16-bit
// grey, RGB and CMYK), or through libtiff's general reader for everything else (8-bit RGBA).
bool readsDirectly(const Layout &layout)
{
    return layout.sampleFormat == SAMPLEFORMAT_UINT
        && (layout.bitsPerSample == 8 || layout.bitsPerSample == 16)
        && layout.samplesPerPixel <= kMaxSamplesPerPixel
        && layout.samplesPerPixel >= layout.colorSamples + (layout.hasAlpha ? 1 : 0)
        && (layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE
            || (layout.photometric == PHOTOMETRIC_RGB && layout.colorSamples == 3)
            || (layout.photometric == PHOTOMETRIC_SEPARATED && layout.inkSet == INKSET_CMYK
                && layout.colorSamples == 4));
}

// The most bytes one compressed byte of a codec can decode to, where that is bounded: PackBits
// repeats one byte 128 times for two, deflate is at most about 1032 to 1, and no LZW code (9 bits
// at least) stands for more than 4096 bytes.
std::optional<std::uint64_t> maxExpansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    case COMPRESSION_LZW:
        return 3641;
    default:
        return std::nullopt;
    }
}

// False when the strips or tiles present cannot decode to what the directory declares: a header
// claiming gigabytes over a few bytes of data is refused before anything is allocated for it.
bool holdsEnoughData(TIFF *tif, const Layout &layout)
{
    const std::optional<std::uint64_t> expansion = maxExpansion(layout.compression);
    if (!expansion)
        return true; // this codec's blocks are bounded only by decoding them
    const bool tiled = TIFFIsTiled(tif);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const std::uint64_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samplesPerPixel : 1;
    const std::uint64_t needed =
        tiled ? TIFFTileSize64(tif) * count : TIFFScanlineSize64(tif) * layout.height * planes;
    std::uint64_t present = 0;
    for (std::uint32_t i = 0; i < count && present * *expansion < needed; ++i)
        present += std::min<std::uint64_t>(TIFFGetStrileByteCount(tif, i), std::uint64_t(1) << 40);
    return present * *expansion >= needed;
}

// Samples kept per pixel of a direct read (colour, then alpha).
int keptSamples(const Layout &layout)
{
    return layout.colorSamples + (layout.hasAlpha ? 1 : 0);
}

// Copies `count` pixels of a decoded row (the file's layout: all samples of a pixel together, or
// one plane's samples) into the image's row, keeping colour and alpha and inverting MINISWHITE.
template<typename T>
void placeRow(const T *src, T *dst, std::size_t count, const Layout &layout, int plane)
{
    const int keep = keptSamples(layout);
    const bool invert = layout.photometric == PHOTOMETRIC_MINISWHITE;
    if (plane >= 0) {
        if (plane >= keep)
            return;
        const bool flip = invert && plane < layout.colorSamples;
        for (std::size_t i = 0; i < count; ++i)
            dst[i * keep + plane] = flip ? T(~src[i]) : src[i];
        return;
    }
    const int spp = layout.samplesPerPixel;
    for (std::size_t i = 0; i < count; ++i, src += spp, dst += keep)
        for (int c = 0; c < keep; ++c)
            dst[c] = (invert && c < layout.colorSamples) ? T(~src[c]) : src[c];
}

// Rows that decode straight into the image need no block buffer of their own.
bool decodesInPlace(const Layout &layout, bool tiled)
{
    return !tiled && layout.planar != PLANARCONFIG_SEPARATE && keptSamples(layout) == layout.samplesPerPixel
        && layout.photometric != PHOTOMETRIC_MINISWHITE;
}

// The kept samples of the directory (native byte order), whatever its strip/tile and planar
// layout. The image grows as strips and tiles decode, so data that breaks off costs only what it
// held. False on any read error.
bool readSamples(TIFF *tif, const Layout &layout, std::vector<std::uint8_t> &out)
{
    const std::size_t bytes = layout.bitsPerSample / 8;
    const std::size_t spp = layout.samplesPerPixel;
    const bool planar = layout.planar == PLANARCONFIG_SEPARATE && spp > 1;
    const std::size_t planes = planar ? spp : 1;
    const std::size_t width = layout.width, height = layout.height;
    const std::size_t pixelBytes = keptSamples(layout) * bytes; // in the result
    const std::size_t unitBytes = planar ? bytes : spp * bytes; // in the file's own rows
    const bool tiled = TIFFIsTiled(tif);
    // Once the first strip or row of tiles has decoded, the whole image is reserved.
    const auto reserveAll = [&] {
        if (out.capacity() < width * height * pixelBytes)
            out.reserve(width * height * pixelBytes);
    };

    // Places `rows` rows of `count` units of a decoded block into the result at (x, y) of `plane`.
    auto place = [&](const std::uint8_t *block, std::size_t blockRowBytes, std::size_t x, std::size_t y,
                     std::size_t count, std::size_t rows, std::size_t plane) {
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint8_t *src = block + r * blockRowBytes;
            std::uint8_t *dst = out.data() + ((y + r) * width + x) * pixelBytes;
            const int p = planar ? int(plane) : -1;
            if (bytes == 2)
                placeRow(reinterpret_cast<const std::uint16_t *>(src), reinterpret_cast<std::uint16_t *>(dst),
                    count, layout, p);
            else
                placeRow(src, dst, count, layout, p);
        }
    };

    if (tiled) {
        std::uint32_t tileWidth = 0, tileHeight = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth)
            || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight) || tileWidth == 0 || tileHeight == 0)
            return false;
        const tmsize_t tileSize = TIFFTileSize(tif);
        const std::size_t tileRowBytes = std::size_t(tileWidth) * unitBytes;
        if (tileSize <= 0 || std::size_t(tileSize) < tileRowBytes * tileHeight)
            return false;
        const auto tile = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(tileSize));
        // A row of tiles at a time, every plane of it, so that the image grows with the data.
        for (std::size_t y = 0; y < height; y += tileHeight) {
            const std::size_t rows = std::min<std::size_t>(tileHeight, height - y);
            out.resize((y + rows) * width * pixelBytes);
            for (std::size_t plane = 0; plane < planes; ++plane)
                for (std::size_t x = 0; x < width; x += tileWidth) {
                    const ttile_t index =
                        TIFFComputeTile(tif, std::uint32_t(x), std::uint32_t(y), 0, std::uint16_t(plane));
                    if (TIFFReadEncodedTile(tif, index, tile.get(), tileSize) < 0)
                        return false;
                    place(tile.get(), tileRowBytes, x, y, std::min<std::size_t>(tileWidth, width - x), rows,
                        plane);
                }
            reserveAll();
        }
        return true;
    }

    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, layout.height);
    const std::size_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
    if (std::size_t(TIFFNumberOfStrips(tif)) < stripsPerPlane * planes)
        return false;
    const std::size_t rowBytes = width * unitBytes;
    const bool inPlace = decodesInPlace(layout, false);
    // Left uninitialised: only the rows a strip decodes to are touched.
    const auto strip = std::make_unique_for_overwrite<std::uint8_t[]>(inPlace ? 0 : rowBytes * rowsPerStrip);
    // Strip by strip down the image, every plane of each, so that the image grows with the data.
    for (std::size_t s = 0; s < stripsPerPlane; ++s) {
        const std::size_t y = s * rowsPerStrip;
        const std::size_t rows = std::min<std::size_t>(rowsPerStrip, height - y);
        out.resize((y + rows) * width * pixelBytes);
        for (std::size_t plane = 0; plane < planes; ++plane) {
            const tstrip_t index = tstrip_t(plane * stripsPerPlane + s);
            std::uint8_t *target = inPlace ? out.data() + y * rowBytes : strip.get();
            if (TIFFReadEncodedStrip(tif, index, target, tmsize_t(rows * rowBytes)) < 0)
                return false;
            if (!inPlace)
                place(strip.get(), rowBytes, 0, y, width, rows, plane);
        }
        reserveAll();
    }
    return true;
}

// A read that failed: what libtiff said, or else `otherwise`.
DecodeError readError(const TIFFMemoryFile &file, const char *otherwise)
{
    const std::string_view said = file.lastError();
    if (said.empty())
        return {DecodeError::corrupt, otherwise};
    const auto says = [&](std::string_view words) { return said.find(words) != std::string_view::npos; };
    // What libtiff reports when an allocation goes over maxLibtiffAllocation, and when the data
    // of a strip or tile ends before it should.
    const DecodeError::Kind kind = says("byte limit defined in open options") ? DecodeError::overBudget
        : says("Read error")                                                  ? DecodeError::truncated
                                                                              : DecodeError::corrupt;
    return {kind, std::string(said)};
}

DecodeResult<Image> readDirect(const TIFFMemoryFile &file, TIFF *tif, const Layout &layout)
{
    std::vector<std::uint8_t> samples;
    if (!readSamples(tif, layout, samples))
        return std::unexpected(readError(file, "strips or tiles libtiff cannot read"));
    std::vector<std::uint8_t> profile = iccProfileOf(tif);
    if (layout.photometric == PHOTOMETRIC_SEPARATED) {
        Image image = ColorConversion::cmykToRgb(samples, std::int32_t(layout.width),
            std::int32_t(layout.height), layout.bitsPerSample, layout.hasAlpha, false, profile);
        // Associated alpha in CMYK is converted as if it were straight: ink has no sensible
        // premultiplication.
        if (image.pixels.empty())
            return decodeFailure(DecodeError::corrupt, "CMYK samples that do not fill the image");
        return image;
    }
    Image image;
    image.width = std::int32_t(layout.width);
    image.height = std::int32_t(layout.height);
    image.channels = keptSamples(layout);
    image.bitsPerComponent = layout.bitsPerSample;
    image.premultiplied = layout.hasAlpha && layout.associatedAlpha;
    image.pixels = std::move(samples);
    if (ColorConversion::profileMatches(profile, image.isGray()))
        image.iccProfile = std::move(profile);
    return image;
}

// Rows libtiff's general reader composes at a time: a strip's or a row of tiles' worth.
std::uint32_t rgbaBandRows(TIFF *tif, const Layout &layout)
{
    std::uint32_t rows = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    return std::clamp<std::uint32_t>(rows, 1, layout.height);
}

// libtiff's general reader, for every layout readDirect does not take: 8-bit RGBA, premultiplied.
// The image is composed band by band, and grows as the bands decode.
DecodeResult<Image> readThroughRgba(const TIFFMemoryFile &file, TIFF *tif, const Layout &layout)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        return decodeFailure(DecodeError::unsupported, message);
    TIFFRGBAImage reader;
    if (!TIFFRGBAImageBegin(&reader, tif, 0, message))
        return decodeFailure(DecodeError::corrupt, message);
    // Keep the stored orientation: turning the image upright is the thumbnail path's business.
    reader.req_orientation = reader.orientation;
    const bool alpha = reader.alpha != 0;
    const bool gray = colorModelOf(layout.photometric) == ColorModel::gray;
    Image image;
    image.width = std::int32_t(layout.width);
    image.height = std::int32_t(layout.height);
    image.channels = (gray ? 1 : 3) + (alpha ? 1 : 0);
    image.premultiplied = alpha;
    bool ok = true;
    std::optional<DecodeError> thrown;
    try {
        const std::uint32_t bandRows = rgbaBandRows(tif, layout);
        const auto band =
            std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(layout.width) * bandRows);
        for (std::uint32_t y = 0; y < layout.height && ok; y += bandRows) {
            if (y > 0 && image.pixels.capacity() < image.bytesPerRow() * image.height)
                image.pixels.reserve(image.bytesPerRow() * image.height);
            const std::uint32_t rows = std::min(bandRows, layout.height - y);
            reader.row_offset = int(y);
            reader.col_offset = 0;
            ok = TIFFRGBAImageGet(&reader, band.get(), layout.width, rows);
            const std::size_t start = image.pixels.size();
            image.pixels.resize(start + image.bytesPerRow() * rows);
            std::uint8_t *out = image.pixels.data() + start;
            for (std::size_t i = 0, n = std::size_t(layout.width) * rows; ok && i < n; ++i) {
                const std::uint32_t px = band[i];
                if (gray) {
                    *out++ = std::uint8_t(TIFFGetR(px));
                } else {
                    *out++ = std::uint8_t(TIFFGetR(px));
                    *out++ = std::uint8_t(TIFFGetG(px));
                    *out++ = std::uint8_t(TIFFGetB(px));
                }
                if (alpha)
                    *out++ = std::uint8_t(TIFFGetA(px));
            }
        }
    } catch (...) {
        ok = false;
        thrown = DecodeError::fromCurrentException();
    }
    TIFFRGBAImageEnd(&reader);
    if (!ok)
        return std::unexpected(
            thrown ? std::move(*thrown) : readError(file, "strips or tiles libtiff cannot read"));

    // Lab and YCbCr come out as sRGB; grey and RGB keep the embedded profile.
    const ColorModel model = colorModelOf(layout.photometric);
    if (model == ColorModel::gray || (model == ColorModel::rgb && layout.photometric != PHOTOMETRIC_YCBCR)) {
        std::vector<std::uint8_t> profile = iccProfileOf(tif);
        if (ColorConversion::profileMatches(profile, gray))
            image.iccProfile = std::move(profile);
    }
    return image;
}

// One page opened for reading: the memory file libtiff reads through, the handle and the layout.
struct Page
{
    explicit Page(std::span<const std::uint8_t> data)
        : file(data)
    {
        // libtiff's JPEG codecs hand on libjpeg's warnings and decode on. Those that say the data
        // is damaged refuse the page, as they refuse a JPEG: a damaged photo is never replaced by
        // a clean-decoding copy of it.
        file.setWarningListener([this](std::string_view module, std::string_view message) {
            if (!damage[0] && (module == "JPEGLib" || module == "LibJpeg")
                && JPEGErrorManager::damagesPicture(message))
                std::snprintf(damage, sizeof damage, "%.*s", int(message.size()), message.data());
        });
    }
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    TIFFMemoryFile file;
    Tiff tif;
    Layout layout;
    char damage[JMSG_LENGTH_MAX] = {}; // libjpeg's first warning of damage to the page's data
};

DecodeResult<std::unique_ptr<Page>> openPage(
    std::span<const std::uint8_t> data, std::size_t index, const DecodeLimits &limits)
{
    auto page = std::make_unique<Page>(data);
    page->tif = page->file.open("r", limits.maxLibtiffAllocation);
    if (!page->tif || index > 0xffffffffu || (index > 0 && !TIFFSetDirectory(page->tif.get(), tdir_t(index))))
        return std::unexpected(readError(page->file, "a directory libtiff cannot read"));
    if (!readLayout(page->tif.get(), page->layout))
        return decodeFailure(DecodeError::corrupt, "a directory without the image's width and length");
    return page;
}

} // namespace

TIFFDecoder::TIFFDecoder(std::span<const std::uint8_t> data, const DecodeLimits &limits)
    : ImageSourceBase(ImageType::tiff, limits)
    , m_data(data)
{
    TIFFMemoryFile file(m_data);
    if (Tiff tif = file.open("r", limits.maxLibtiffAllocation))
        m_pages = TIFFNumberOfDirectories(tif.get());
    else
        setOpenError(readError(file, "a file libtiff cannot open"));
}

DecodeResult<ImageProperties> TIFFDecoder::readProperties(std::size_t index, bool withMetadata) const
{
    if (index >= m_pages)
        return std::unexpected(noImage(index));
    try {
        const DecodeResult<std::unique_ptr<Page>> page = openPage(m_data, index, limits());
        if (!page)
            return std::unexpected(page.error());
        TIFF *tif = (*page)->tif.get();
        const Layout &layout = (*page)->layout;
        ImageProperties props;
        props.pixelWidth = layout.width;
        props.pixelHeight = layout.height;
        props.depth = layout.bitsPerSample;
        props.colorModel = colorModelOf(layout.photometric);
        props.hasAlpha = layout.hasAlpha;
        std::uint16_t orientation = 0;
        if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation))
            props.orientation = orientation;
        float x = 0, y = 0;
        std::uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && x > 0
            && (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
            if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) || !(y > 0))
                y = x;
            const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
            props.dpiWidth = x * perInch;
            props.dpiHeight = y * perInch;
        }
        if (withMetadata) {
            props.iccProfile = iccProfileOf(tif);
            // The first page's IFD0 is the file's EXIF/TIFF metadata (classic TIFF; exiv2 reads no BigTIFF).
            if (index == 0)
                MetadataReader::readExif(props.metadata, m_data);
        }
        return props;
    } catch (...) {
        return std::unexpected(DecodeError::fromCurrentException());
    }
}

namespace {

// Page `index` opened for reading its pixels: the JPEG codec hands out RGB instead of subsampled
// YCbCr.
DecodeResult<std::unique_ptr<Page>> openForPixels(
    std::span<const std::uint8_t> data, std::size_t index, const DecodeLimits &limits)
{
    DecodeResult<std::unique_ptr<Page>> opened = openPage(data, index, limits);
    if (!opened)
        return opened;
    Page &page = **opened;
    if (page.layout.compression == COMPRESSION_JPEG && page.layout.photometric == PHOTOMETRIC_YCBCR
        && TIFFSetField(page.tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        page.layout.photometric = PHOTOMETRIC_RGB;
    return opened;
}

// `use` of page `index` opened for its pixels; why not, when it cannot be.
template<typename Use>
auto onPixelPage(std::span<const std::uint8_t> data, std::size_t index, const DecodeLimits &limits, Use use)
    -> decltype(use(std::declval<const Page &>()))
{
    try {
        const DecodeResult<std::unique_ptr<Page>> page = openForPixels(data, index, limits);
        if (!page)
            return std::unexpected(page.error());
        return use(**page);
    } catch (...) {
        return std::unexpected(DecodeError::fromCurrentException());
    }
}

// What decoding a page opened for its pixels takes.
DecodeResult<DecodeCost> costOf(TIFF *tif, const Layout &layout, const DecodeLimits &limits)
{
    if (!limits.allowsSize(layout.width, layout.height))
        return decodeFailure(DecodeError::tooLarge,
            std::to_string(layout.width) + " x " + std::to_string(layout.height)
                + " pixels, beyond the size limits");
    if (!holdsEnoughData(tif, layout))
        return decodeFailure(DecodeError::truncated, "less image data than the directory declares");
    const std::int64_t pixels = std::int64_t(layout.width) * layout.height;
    // libtiff's own buffers (a strip of raw or decoded data, codec state) stay within its limit.
    const std::int64_t libtiff = std::min<std::int64_t>(
        limits.maxLibtiffAllocation, std::int64_t(std::min<std::uint64_t>(TIFFStripSize64(tif), 1ull << 40)));
    if (!readsDirectly(layout)) {
        const bool gray = colorModelOf(layout.photometric) == ColorModel::gray;
        const std::int64_t imageBytes = pixels * ((gray ? 1 : 3) + (layout.hasAlpha ? 1 : 0));
        const std::int64_t band = std::int64_t(layout.width) * rgbaBandRows(tif, layout) * 4;
        return DecodeCost {imageBytes + band + libtiff, imageBytes};
    }
    const std::int64_t bytes = layout.bitsPerSample / 8;
    const std::int64_t samples = pixels * keptSamples(layout) * bytes;
    const bool tiled = TIFFIsTiled(tif);
    const std::int64_t block = decodesInPlace(layout, tiled) ? 0
        : tiled ? std::int64_t(std::max<tmsize_t>(TIFFTileSize(tif), 0))
                : std::int64_t(layout.width) * rgbaBandRows(tif, layout) * bytes
            * (layout.planar == PLANARCONFIG_SEPARATE ? 1 : layout.samplesPerPixel);
    if (layout.photometric != PHOTOMETRIC_SEPARATED)
        return DecodeCost {samples + block + libtiff, samples};
    // CMYK samples, then the RGB converted from them.
    const std::int64_t rgb = pixels * (layout.hasAlpha ? 4 : 3) * bytes;
    return DecodeCost {samples + std::max(block + libtiff, rgb), rgb};
}

} // namespace

DecodeResult<DecodeCost> TIFFDecoder::decodeCost(std::size_t index) const
{
    if (index >= m_pages)
        return std::unexpected(noImage(index));
    return onPixelPage(m_data, index, limits(),
        [&](const Page &page) { return costOf(page.tif.get(), page.layout, limits()); });
}

DecodeResult<Image> TIFFDecoder::createImage(std::size_t index) const
{
    if (index >= m_pages)
        return std::unexpected(noImage(index));
    return onPixelPage(m_data, index, limits(), [&](const Page &page) -> DecodeResult<Image> {
        TIFF *tif = page.tif.get();
        if (const DecodeResult<DecodeCost> cost = withinBudget(costOf(tif, page.layout, limits())); !cost)
            return std::unexpected(cost.error());
        DecodeResult<Image> image = readsDirectly(page.layout) ? readDirect(page.file, tif, page.layout)
                                                               : readThroughRgba(page.file, tif, page.layout);
        if (image && page.damage[0])
            return decodeFailure(DecodeError::corrupt, page.damage);
        return image;
    });
}

} // namespace velmora::imageio
