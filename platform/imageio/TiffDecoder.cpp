/*
 * Decodes the pages of a TIFF held in memory through libtiff. The constructor counts the
 * directories; after that, each properties or image request opens its own handle on the bytes,
 * selects the page and reads its layout, so requests share no libtiff state. Plain 8-bit and
 * 16-bit grey, RGB and CMYK pages are read sample by sample and keep their depth, while the rest
 * go through libtiff's RGBA reader and come out as 8-bit. Exceptions are turned into an empty
 * result.
 */
#include "platform/imageio/TiffDecoder.h"

#include "platform/imageio/ColorConversion.h"
#include "platform/imageio/MetadataReader.h"
#include "platform/imageio/TiffMemoryFile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace velmora::imageio {

namespace {

// More samples per pixel than this is no photograph.
constexpr std::uint16_t kMaxSamplesPerPixel = 8;

using Tiff = TiffMemoryFile::Handle;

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
    // Number of leading samples in a pixel that carry colour; any alpha is taken from the sample
    // right after them.
    int colorSamples = 1;
    bool hasAlpha = false;
    bool associatedAlpha = false;

    // Limited by the samples actually present: a page tagged RGB with one sample per pixel yields
    // 1, which later keeps it off the direct path.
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

// Fills the layout from the current directory. False when a dimension is missing or zero; the
// other tags fall back to libtiff's defaults.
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
    // A missing photometric tag is replaced by a guess from the sample count: three or more
    // samples mean RGB, fewer mean grey.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric))
        layout.photometric = layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    layout.colorSamples = layout.colorSamplesFor(layout.photometric);
    std::uint16_t extraCount = 0;
    std::uint16_t *extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // Only the first extra sample can be alpha. An RGB page with five samples and extra types
    // {unassociated alpha, unspecified} has straight alpha in its fourth sample, and the fifth is
    // ignored.
    if (extraCount > 0 && extraTypes && layout.samplesPerPixel > layout.colorSamples) {
        // An unspecified extra sample is taken for associated alpha, as libtiff itself does.
        layout.hasAlpha = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA
            || extraTypes[0] == EXTRASAMPLE_UNSPECIFIED;
        layout.associatedAlpha = layout.hasAlpha && extraTypes[0] != EXTRASAMPLE_UNASSALPHA;
    }
    return layout.width > 0 && layout.height > 0;
}

// Palette and YCbCr pages fall under the default and count as RGB.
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

// Returns a copy, because the pointer libtiff hands out belongs to the TIFF handle and dies with
// it.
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

// All samples of the directory, interleaved (samplesPerPixel per pixel, native byte order),
// whatever its strip/tile and planar layout. False on any read error.
bool readSamples(TIFF *tif, const Layout &layout, std::vector<std::uint8_t> &out)
{
    // Whole bytes per sample, so this function is meant for 8-bit and 16-bit pages only;
    // createImage ensures that before taking the direct path.
    const std::size_t bytes = layout.bitsPerSample / 8;
    const std::size_t spp = layout.samplesPerPixel;
    const bool planar = layout.planar == PLANARCONFIG_SEPARATE && spp > 1;
    const std::size_t planes = planar ? spp : 1;
    const std::size_t width = layout.width, height = layout.height;
    // For 16-bit RGB this is 6. A row of the file also has 6 bytes per pixel when contiguous, but
    // 2 when each plane is stored apart.
    const std::size_t pixelBytes = spp * bytes; // in the interleaved result
    const std::size_t unitBytes = planar ? bytes : pixelBytes; // in the file's own rows
    out.resize(width * height * pixelBytes);

    // Copies `rows` rows of `count` units from a decoded block into the result at (x, y) of `plane`.
    auto place = [&](const std::uint8_t *block, std::size_t blockRowBytes, std::size_t x, std::size_t y,
                     std::size_t count, std::size_t rows, std::size_t plane) {
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint8_t *src = block + r * blockRowBytes;
            // With planar 8-bit RGB of width 4, the blue sample (plane 2) at x 1, y 2 goes to byte
            // (2 * 4 + 1) * 3 + 2 = 29.
            std::uint8_t *dst = out.data() + ((y + r) * width + x) * pixelBytes;
            if (!planar) {
                std::memcpy(dst, src, count * pixelBytes);
                continue;
            }
            dst += plane * bytes;
            // A plane's samples lie side by side in the block but one whole pixel apart in the
            // result, so they are spread one by one.
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(dst + i * pixelBytes, src + i * bytes, bytes);
        }
    };

    if (TIFFIsTiled(tif)) {
        std::uint32_t tileWidth = 0, tileHeight = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth)
            || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight) || tileWidth == 0 || tileHeight == 0)
            return false;
        const tmsize_t tileSize = TIFFTileSize(tif);
        const std::size_t tileRowBytes = std::size_t(tileWidth) * unitBytes;
        // Guards the copies in place, which walk the tile by the row size computed here: a tile
        // smaller than that product would be read past its end.
        if (tileSize <= 0 || std::size_t(tileSize) < tileRowBytes * tileHeight)
            return false;
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
        for (std::size_t plane = 0; plane < planes; ++plane)
            for (std::size_t y = 0; y < height; y += tileHeight)
                for (std::size_t x = 0; x < width; x += tileWidth) {
                    const ttile_t index =
                        TIFFComputeTile(tif, std::uint32_t(x), std::uint32_t(y), 0, std::uint16_t(plane));
                    if (TIFFReadEncodedTile(tif, index, tile.data(), tileSize) < 0)
                        return false;
                    // Tiles at the right and bottom edges are stored at full size with padding,
                    // and only the part inside the image is copied. At width 500 with 256-pixel
                    // tiles, the second column supplies 244 pixels.
                    place(tile.data(), tileRowBytes, x, y, std::min<std::size_t>(tileWidth, width - x),
                        std::min<std::size_t>(tileHeight, height - y), plane);
                }
        return true;
    }

    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // libtiff's default for a missing tag is the largest 32-bit value, meaning one strip for the
    // whole image. The clamp turns that into the image height, keeps the strip buffer to a real
    // size and rules out a division by zero.
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, layout.height);
    // Rounded up: 100 rows at 30 per strip make four strips, the last with 10 rows.
    const std::size_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
    // A file that lists fewer strips than its dimensions call for is refused before any strip is
    // read.
    if (std::size_t(TIFFNumberOfStrips(tif)) < stripsPerPlane * planes)
        return false;
    const std::size_t rowBytes = width * unitBytes;
    std::vector<std::uint8_t> strip(planar ? rowBytes * rowsPerStrip : 0);
    for (std::size_t plane = 0; plane < planes; ++plane)
        for (std::size_t s = 0; s < stripsPerPlane; ++s) {
            const std::size_t y = s * rowsPerStrip;
            const std::size_t rows = std::min<std::size_t>(rowsPerStrip, height - y);
            // Planes follow one another in the strip numbering: with four strips per plane, strip
            // 1 of plane 2 is number 9.
            const tstrip_t index = tstrip_t(plane * stripsPerPlane + s);
            // Contiguous strips decode straight into place; planes go through a strip buffer.
            std::uint8_t *target = planar ? strip.data() : out.data() + y * rowBytes;
            // The size passed is that of the rows still inside the image, so a short last strip
            // cannot write past the end of the result.
            if (TIFFReadEncodedStrip(tif, index, target, tmsize_t(rows * rowBytes)) < 0)
                return false;
            if (planar)
                place(strip.data(), rowBytes, 0, y, width, rows, plane);
        }
    return true;
}

// Keeps `keep` of every `spp` samples (colour first, then alpha), optionally inverting the colour.
template<typename T>
void repack(const std::vector<std::uint8_t> &in, std::vector<std::uint8_t> &outBytes, std::size_t pixels,
    int spp, int colorSamples, bool alpha, bool invertColor)
{
    // With spp 5, three colours and alpha, four samples are kept and the fifth is skipped by the
    // source stride.
    const int keep = colorSamples + (alpha ? 1 : 0);
    outBytes.resize(pixels * keep * sizeof(T));
    const auto *src = reinterpret_cast<const T *>(in.data());
    auto *dst = reinterpret_cast<T *>(outBytes.data());
    for (std::size_t i = 0; i < pixels; ++i, src += spp, dst += keep) {
        for (int c = 0; c < keep; ++c)
            dst[c] = (invertColor && c < colorSamples) ? T(~src[c]) : src[c];
    }
}

// Reads a page at its own bit depth. The layout must have passed the direct test in createImage,
// which guarantees 8-bit or 16-bit unsigned samples and enough of them for the colours and alpha.
std::optional<Image> readDirect(TIFF *tif, const Layout &layout)
{
    std::vector<std::uint8_t> samples;
    if (!readSamples(tif, layout, samples))
        return std::nullopt;
    const std::size_t pixels = std::size_t(layout.width) * layout.height;
    const bool deep = layout.bitsPerSample == 16;
    const bool cmyk = layout.photometric == PHOTOMETRIC_SEPARATED;
    const bool invert = layout.photometric == PHOTOMETRIC_MINISWHITE;
    const int keep = layout.colorSamples + (layout.hasAlpha ? 1 : 0);
    std::vector<std::uint8_t> packed;
    // Repacking is needed only to drop surplus samples or to turn min-is-white grey into
    // min-is-black; otherwise the buffer moves on without a copy.
    if (keep != layout.samplesPerPixel || invert) {
        if (deep)
            repack<std::uint16_t>(samples, packed, pixels, layout.samplesPerPixel, layout.colorSamples,
                layout.hasAlpha, invert);
        else
            repack<std::uint8_t>(samples, packed, pixels, layout.samplesPerPixel, layout.colorSamples,
                layout.hasAlpha, invert);
    } else {
        packed = std::move(samples);
    }
    std::vector<std::uint8_t> profile = iccProfileOf(tif);
    if (cmyk) {
        // CMYK leaves as RGB, so the ink profile serves the conversion and is not attached here.
        // Empty pixels signal that the conversion failed.
        Image image = ColorConversion::cmykToRgb(packed, std::int32_t(layout.width),
            std::int32_t(layout.height), layout.bitsPerSample, layout.hasAlpha, false, profile);
        // Associated alpha in CMYK is converted as if it were straight: ink has no sensible
        // premultiplication.
        if (image.pixels.empty())
            return std::nullopt;
        return image;
    }
    Image image;
    image.width = std::int32_t(layout.width);
    image.height = std::int32_t(layout.height);
    image.channels = keep;
    image.bitsPerComponent = layout.bitsPerSample;
    image.premultiplied = layout.hasAlpha && layout.associatedAlpha;
    image.pixels = std::move(packed);
    // A profile that does not fit the image's grey or colour layout is dropped, and the image is
    // still returned.
    if (ColorConversion::profileMatches(profile, image.isGray()))
        image.iccProfile = std::move(profile);
    return image;
}

// libtiff's general reader, for every layout readDirect does not take: 8-bit RGBA, premultiplied.
std::optional<Image> readThroughRgba(TIFF *tif, const Layout &layout)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        return std::nullopt;
    TIFFRGBAImage reader;
    if (!TIFFRGBAImageBegin(&reader, tif, 0, message))
        return std::nullopt;
    // Keep the stored orientation: turning the image upright is the thumbnail path's business.
    reader.req_orientation = reader.orientation;
    std::vector<std::uint32_t> raster;
    bool ok = false;
    // The allocation may throw once the reader has begun. Catching it here lets TIFFRGBAImageEnd
    // run on every path before the function returns.
    try {
        raster.resize(std::size_t(layout.width) * layout.height);
        ok = TIFFRGBAImageGet(&reader, raster.data(), layout.width, layout.height);
    } catch (...) { }
    // Taken before the reader is ended, as it decides the channel count below.
    const bool alpha = reader.alpha != 0;
    TIFFRGBAImageEnd(&reader);
    if (!ok)
        return std::nullopt;

    const bool gray = colorModelOf(layout.photometric) == ColorModel::gray;
    Image image;
    image.width = std::int32_t(layout.width);
    image.height = std::int32_t(layout.height);
    image.channels = (gray ? 1 : 3) + (alpha ? 1 : 0);
    image.premultiplied = alpha;
    image.pixels.resize(image.bytesPerRow() * image.height);
    std::uint8_t *out = image.pixels.data();
    for (std::uint32_t px : raster) {
        // For grey pages libtiff repeats the same value in R, G and B, so R alone is enough.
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
    // Lab and YCbCr come out as sRGB; grey and RGB keep the embedded profile.
    const ColorModel model = colorModelOf(layout.photometric);
    // YCbCr has to be excluded by name because colorModelOf counts it as RGB. CMYK pages that come
    // this way are already RGB, so their ink profile is not attached either.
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
    { }

    // Declared before the handle on purpose: members are destroyed in reverse order, so the handle
    // goes while the memory file it reads through still exists.
    TiffMemoryFile file;
    Tiff tif;
    Layout layout;
};

// Null when the data does not open as TIFF, the page does not exist or its layout is unusable.
// Page 0 is current right after opening, so only later pages need a directory change. The index is
// checked against 32 bits before it is narrowed.
std::unique_ptr<Page> openPage(
    std::span<const std::uint8_t> data, std::size_t index, const DecodeLimits &limits)
{
    auto page = std::make_unique<Page>(data);
    page->tif = page->file.open("r", limits.maxLibtiffAllocation);
    if (!page->tif || index > 0xffffffffu || (index > 0 && !TIFFSetDirectory(page->tif.get(), tdir_t(index)))
        || !readLayout(page->tif.get(), page->layout))
        return nullptr;
    return page;
}

} // namespace

// Keeps a view of the bytes, not a copy, so they must outlive the decoder. If the file does not
// open, m_pages keeps its initial value.
TiffDecoder::TiffDecoder(std::span<const std::uint8_t> data, const DecodeLimits &limits)
    : ImageSourceBase("public.tiff", limits)
    , m_data(data)
{
    TiffMemoryFile file(m_data);
    if (Tiff tif = file.open("r", limits.maxLibtiffAllocation))
        m_pages = TIFFNumberOfDirectories(tif.get());
}

// Reads tags only and decodes no pixels. The profile and EXIF are fetched only on request.
std::optional<ImageProperties> TiffDecoder::readProperties(std::size_t index, bool withMetadata) const
{
    if (index >= m_pages)
        return std::nullopt;
    try {
        const std::unique_ptr<Page> page = openPage(m_data, index, limits());
        if (!page)
            return std::nullopt;
        TIFF *tif = page->tif.get();
        const Layout &layout = page->layout;
        ImageProperties props;
        props.pixelWidth = layout.width;
        props.pixelHeight = layout.height;
        props.depth = layout.bitsPerSample;
        props.colorModel = colorModelOf(layout.photometric);
        props.hasAlpha = layout.hasAlpha;
        std::uint16_t orientation = 0;
        // Set only when the tag is present, so a page without one keeps the default of
        // ImageProperties.
        if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation))
            props.orientation = orientation;
        float x = 0, y = 0;
        std::uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        // A resolution counts only with a real unit; without one the two values state just an
        // aspect ratio, and the dpi fields keep their defaults.
        if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && x > 0
            && (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
            // A missing or unusable vertical value takes the horizontal one. The negated
            // comparison also catches NaN.
            if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) || !(y > 0))
                y = x;
            // Pixels per centimetre become pixels per inch: 118.11 * 2.54 is about 300 dpi.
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
        return std::nullopt;
    }
}

// Decodes one page in its stored orientation, choosing between the direct reader and libtiff's
// RGBA reader.
std::optional<Image> TiffDecoder::createImage(std::size_t index) const
{
    if (index >= m_pages)
        return std::nullopt;
    try {
        const std::unique_ptr<Page> page = openPage(m_data, index, limits());
        // The limits are checked on the tagged dimensions, before any pixel buffer is allocated
        // from them.
        if (!page || !withinLimits(page->layout.width, page->layout.height))
            return std::nullopt;
        TIFF *tif = page->tif.get();
        Layout &layout = page->layout;
        if (layout.compression == COMPRESSION_JPEG && layout.photometric == PHOTOMETRIC_YCBCR) {
            // Let the JPEG codec hand out RGB instead of subsampled YCbCr.
            if (TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
                layout.photometric = PHOTOMETRIC_RGB;
        }
        // The direct reader takes only layouts whose samples can be used as they stand. Palette,
        // Lab, YCbCr, masks, other bit depths, signed or floating-point samples and inks other
        // than CMYK go to the RGBA reader, which may still refuse them.
        const bool direct = layout.sampleFormat == SAMPLEFORMAT_UINT
            && (layout.bitsPerSample == 8 || layout.bitsPerSample == 16)
            && layout.samplesPerPixel <= kMaxSamplesPerPixel
            && layout.samplesPerPixel >= layout.colorSamples + (layout.hasAlpha ? 1 : 0)
            && (layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE
                || (layout.photometric == PHOTOMETRIC_RGB && layout.colorSamples == 3)
                || (layout.photometric == PHOTOMETRIC_SEPARATED && layout.inkSet == INKSET_CMYK
                    && layout.colorSamples == 4));
        return direct ? readDirect(tif, layout) : readThroughRgba(tif, layout);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace velmora::imageio
