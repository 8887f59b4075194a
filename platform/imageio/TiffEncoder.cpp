/*
 * Encodes an image as a single-directory, LZW-compressed TIFF entirely in memory. The pixels go
 * first: libtiff writes strips through a set of callbacks that all share one growable buffer and
 * its position. If there is metadata to keep, the finished bytes are then opened again with exiv2,
 * which merges it in and yields a new buffer. The TIFF must be closed before its bytes are used,
 * and a failure at either stage gives an empty result instead of a partial file.
 */
#include "platform/imageio/TiffEncoder.h"

#include "platform/imageio/ImageDestinationPixels.h"
#include "platform/imageio/MetadataWriter.h"

#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace velmora::imageio::TiffEncoder {

namespace {

// Target size of one strip before compression: large enough that LZW's per-strip restart and
// the strip tables cost nothing measurable, small enough for any reader.
constexpr std::size_t kStripBytes = 256 * 1024;

// A growable file in memory for TIFFClientOpen.
struct MemoryFile
{
    // Its size is the file's length; `position` may lie beyond it after a seek.
    std::vector<std::uint8_t> data;
    std::uint64_t position = 0;
};

// Returns a short count near the end of the data and 0 at or past it: with 100 bytes and position
// 90, a request for 20 copies 10.
tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    if (size <= 0 || file->position >= file->data.size())
        return 0;
    const auto n = std::min<std::uint64_t>(std::uint64_t(size), file->data.size() - file->position);
    std::memcpy(buffer, file->data.data() + file->position, n);
    file->position += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    if (size < 0)
        return -1;
    const std::uint64_t end = file->position + std::uint64_t(size);
    try {
        // Overwriting earlier bytes, as when libtiff patches an offset, leaves the size alone.
        // Growth at least doubles the capacity, so appends do not copy the whole file each time:
        // at capacity 300000, a write ending at 310000 reserves 600000.
        if (end > file->data.size()) {
            if (end > file->data.capacity())
                file->data.reserve(std::max<std::uint64_t>(end, file->data.capacity() * 2));
            file->data.resize(end);
        }
    } catch (...) {
        // Exceptions must not travel through libtiff's C frames, so a failed allocation becomes a
        // write error.
        return -1;
    }
    std::memcpy(file->data.data() + file->position, buffer, std::size_t(size));
    file->position = end;
    return size;
}

// Seeking past the end is allowed and does not grow the data; the next write does, and resize
// fills the gap with zeros. The sum wraps modulo 2^64, so position 100 with offset 2^64 - 8 gives
// 92.
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(handle);
    std::uint64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = file->position;
        break;
    case SEEK_END:
        base = file->data.size();
        break;
    default:
        return toff_t(-1);
    }
    // libtiff passes negative relative offsets as their two's complement.
    file->position = base + offset;
    return file->position;
}

int closeProc(thandle_t)
{
    // Nothing to release: the caller owns the MemoryFile, which outlives the TIFF handle.
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<MemoryFile *>(handle)->data.size();
}

int mapProc(thandle_t, void **, toff_t *)
{
    // 0 means mapping is unavailable, so libtiff reads through readProc.
    return 0;
}

void unmapProc(thandle_t, void *, toff_t) { }

int silence(TIFF *, void *, const char *, const char *, va_list)
{
    return 1; // handled: keeps libtiff's global handler from printing
}

struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

struct OptionsFree
{
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

bool writePixels(MemoryFile &file, const Image &image, std::optional<double> dpi)
{
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), silence, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), silence, nullptr);
    // "m": never map; the file grows while it is written.
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("velmora", "wm", &file, readProc, writeProc,
        seekProc, closeProc, sizeProc, mapProc, unmapProc, options.get()));
    if (!tif)
        return false;
    TIFF *t = tif.get();

    const std::size_t rowBytes = image.bytesPerRow();
    // Rows of 4000 bytes give 262144 / 4000 = 65 per strip. A row longer than the target would
    // give 0 and is raised to 1; a short image becomes one strip. Needs a nonzero row size and
    // height.
    const auto rowsPerStrip =
        std::uint32_t(std::clamp<std::size_t>(kStripBytes / rowBytes, 1, std::size_t(image.height)));
    // The predictor tag belongs to the LZW codec, so it can be set only after the compression. The
    // chain stops at the first tag refused.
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
    // Samples are written as they are, so the tag has to tell readers whether colour is already
    // multiplied by alpha.
    if (ok && image.hasAlpha()) {
        const std::uint16_t extra = image.premultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
    }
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
    const std::uint8_t *pixels = image.pixels.data();
    for (std::uint32_t first = 0, index = 0; first < std::uint32_t(image.height);
         first += rowsPerStrip, ++index) {
        // The last strip may be shorter: 150 rows at 65 per strip make 65, 65 and 20.
        const std::uint32_t rows = std::min(rowsPerStrip, std::uint32_t(image.height) - first);
        const std::size_t bytes = rows * rowBytes;
        std::memcpy(strip.data(), pixels + first * rowBytes, bytes);
        if (TIFFWriteEncodedStrip(t, index, strip.data(), tmsize_t(bytes)) < 0)
            return false;
    }
    if (!TIFFWriteDirectory(t))
        return false;
    // Closing flushes what libtiff still holds, so it comes before the buffer is examined.
    tif.reset();
    return !file.data.empty();
}

// Adds EXIF (with GPS), IPTC and XMP to the finished file. exiv2 rewrites the directory and
// copies the compressed strips as they are.
std::optional<std::vector<std::uint8_t>> withMetadata(
    const std::vector<std::uint8_t> &file, const Metadata &metadata)
{
    // Held until return, since the XMP toolkit inside exiv2 has global state used by both reading
    // and writing.
    std::lock_guard lock(xmpMutex());
    const auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
    if (!image.get() || image->imageType() != Exiv2::ImageType::tiff)
        return std::nullopt;
    // Loads the tags libtiff wrote, so that the merge below adds to them and writing keeps the
    // image structure.
    image->readMetadata();
    Exiv2::ExifData &exif = image->exifData();
    for (const auto &datum : metadata.exif) {
        // ExifData::add does not look for an existing key, so a present one is overwritten in
        // place to avoid a duplicate tag.
        const auto it = exif.findKey(Exiv2::ExifKey(datum.key()));
        if (it != exif.end())
            it->setValue(&datum.value());
        else
            exif.add(datum);
    }
    image->setIptcData(metadata.iptc);
    image->setXmpData(metadata.xmp);
    image->writeMetadata();

    Exiv2::BasicIo &io = image->io();
    if (io.open() != 0)
        return std::nullopt;
    const long size = io.size();
    const Exiv2::byte *data = io.mmap();
    std::optional<std::vector<std::uint8_t>> out;
    // Copied out while the mapping is still valid, before munmap and close.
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
    MemoryFile file;
    if (!writePixels(file, image, properties.dpi))
        return std::nullopt;

    const Metadata metadata =
        MetadataWriter::prepared(properties.metadata, image.width, image.height, properties.dpi);
    // With nothing to embed, libtiff's bytes are returned without a pass through exiv2.
    if (metadata.empty())
        return std::move(file.data);
    // exiv2 reports errors by throwing; the caller gets no file rather than one that silently
    // lacks its metadata.
    try {
        return withMetadata(file.data, metadata);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace velmora::imageio::TiffEncoder
