/*
 * Turns an image into the bytes of a one-page TIFF without touching the disk. libtiff first writes
 * the pixels as compressed strips into a growing TIFFMemoryFile, whose buffer is then moved out.
 * Only if the prepared metadata is not empty does exiv2 open that buffer and add to it, so the
 * pixel file must be complete before the second stage. A failure in either stage gives nullopt,
 * not a partial file.
 */
#include "platform/imageio/tiff/TIFFEncoder.h"

#include "platform/imageio/ImageDestinationPixels.h"
#include "platform/imageio/MetadataWriter.h"
#include "platform/imageio/tiff/TIFFMemoryFile.h"

#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace velmora::imageio::TIFFEncoder {

namespace {

// Target size of one strip before compression: large enough that LZW's per-strip restart and
// the strip tables cost nothing measurable, small enough for any reader.
constexpr std::size_t kStripBytes = 256 * 1024;

bool writePixels(TIFFMemoryFile &file, const Image &image, std::optional<double> dpi)
{
    // "m": never map; the file grows while it is written.
    TIFFMemoryFile::Handle tif = file.open("wm");
    if (!tif)
        return false;
    TIFF *t = tif.get();

    // Whole rows per strip, at least one and at most the image height. With 16000-byte rows,
    // 262144 / 16000 gives 16; a row longer than the target gives 0, which the clamp raises to 1.
    const std::size_t rowBytes = image.bytesPerRow();
    const auto rowsPerStrip =
        std::uint32_t(std::clamp<std::size_t>(kStripBytes / rowBytes, 1, std::size_t(image.height)));
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width))
        && TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height))
        && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(image.bitsPerComponent))
        && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(image.channels))
        && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, image.isGray() ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB)
        && TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
        && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW)
        && TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL)
        && TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
        && TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    // The extra sample must say whether colour is already multiplied by alpha, or readers would
    // blend it wrongly. libtiff takes this tag as a count and a pointer.
    if (ok && image.hasAlpha()) {
        const std::uint16_t extra = image.premultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
    }
    // Without a positive dpi the resolution tags are left out altogether.
    if (ok && dpi && *dpi > 0) {
        ok = TIFFSetField(t, TIFFTAG_XRESOLUTION, *dpi) && TIFFSetField(t, TIFFTAG_YRESOLUTION, *dpi)
            && TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (ok && !image.iccProfile.empty()) {
        ok = TIFFSetField(
            t, TIFFTAG_ICCPROFILE, std::uint32_t(image.iccProfile.size()), image.iccProfile.data());
    }
    if (!ok)
        return false;

    // libtiff's predictor may difference the buffer it is given in place: hand it a copy.
    std::vector<std::uint8_t> strip(rowBytes * rowsPerStrip);
    // Strips are numbered from 0 and the last may be short: 100 rows at 16 per strip make six full
    // strips and a seventh of 4 rows, so only the bytes of those 4 are passed on.
    const std::uint8_t *pixels = image.pixels.data();
    for (std::uint32_t first = 0, index = 0; first < std::uint32_t(image.height);
         first += rowsPerStrip, ++index) {
        const std::uint32_t rows = std::min(rowsPerStrip, std::uint32_t(image.height) - first);
        const std::size_t bytes = rows * rowBytes;
        std::memcpy(strip.data(), pixels + first * rowBytes, bytes);
        if (TIFFWriteEncodedStrip(t, index, strip.data(), tmsize_t(bytes)) < 0)
            return false;
    }
    if (!TIFFWriteDirectory(t))
        return false;
    // Closing the handle lets libtiff flush through the file's write procedure, so it comes before
    // the bytes are examined and before the caller takes them.
    tif.reset();
    return !file.bytes().empty();
}

// Adds EXIF (with GPS), IPTC and XMP to the finished file. exiv2 rewrites the directory and
// copies the compressed strips as they are.
std::optional<std::vector<std::uint8_t>> withMetadata(
    const std::vector<std::uint8_t> &file, const Metadata &metadata)
{
    // Held for the whole exchange, since exiv2's XMP toolkit keeps global state.
    std::lock_guard lock(xmpMutex());
    const auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
    if (!image.get() || image->imageType() != Exiv2::ImageType::tiff)
        return std::nullopt;
    // Loads the tags libtiff has just written, so that the merge below starts from them instead of
    // replacing them.
    image->readMetadata();
    Exiv2::ExifData &exif = image->exifData();
    for (const auto &datum : metadata.exif) {
        // ExifData::add appends without looking for the key, so a tag already present is
        // overwritten in place to avoid a duplicate.
        const auto it = exif.findKey(Exiv2::ExifKey(datum.key()));
        if (it != exif.end())
            it->setValue(&datum.value());
        else
            exif.add(datum);
    }
    // Unlike EXIF, IPTC and XMP are replaced as a whole.
    image->setIptcData(metadata.iptc);
    image->setXmpData(metadata.xmp);
    image->writeMetadata();

    Exiv2::BasicIo &io = image->io();
    if (io.open() != 0)
        return std::nullopt;
    const long size = io.size();
    const Exiv2::byte *data = io.mmap();
    std::optional<std::vector<std::uint8_t>> out;
    // Copied out while the mapping is still valid; an empty result leaves nullopt.
    if (data && size > 0)
        out.emplace(data, data + size);
    io.munmap();
    io.close();
    return out;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encode(const Image &image, const EncodeProperties &properties)
{
    if (!ImageDestinationPixels::isWritable(image))
        return std::nullopt;
    TIFFMemoryFile file;
    if (!writePixels(file, image, properties.dpi))
        return std::nullopt;
    std::vector<std::uint8_t> written = file.takeWritten();

    const Metadata metadata =
        MetadataWriter::prepared(properties.metadata, image.width, image.height, properties.dpi);
    if (metadata.empty())
        return written;
    // exiv2 reports errors by throwing; they end here as nullopt, so the caller never gets a file
    // that silently lacks its metadata.
    try {
        return withMetadata(written, metadata);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace velmora::imageio::TIFFEncoder
