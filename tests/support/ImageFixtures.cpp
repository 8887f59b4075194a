/*
 * Turns in-memory pixels into complete image files for tests, mostly by driving libpng, libjpeg,
 * libwebp, libtiff and libheif, and by laying out PNG chunks by hand where a file must claim a
 * false size or carry animation. Encoders return the file as a byte vector: libpng and libheif
 * append to it through a callback, libjpeg and libwebp hand over a buffer that is copied and
 * freed, and libtiff goes through a temporary file that is read back and removed. The bytes can
 * then go to load, which keeps them beside the source reading them. The one state shared between
 * calls is the counter that names temporary files.
 */
#include "support/ImageFixtures.h"

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmora::imageio::test {

namespace {

// Most significant byte first, the order PNG uses for its integers: 0x00000102 is appended as 00
// 00 01 02.
void appendBe32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    // The shift has to be signed: the loop ends when it drops from 0 to -8, which an unsigned
    // value would never do.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

// The length field counts the data alone, while the CRC covers type and data. The type must be
// four characters, since nothing here pads or checks it.
void appendChunk(std::vector<std::uint8_t> &out, std::string_view type, const std::vector<std::uint8_t> &data)
{
    appendBe32(out, std::uint32_t(data.size()));
    // Kept as an index, not a pointer, because the inserts below may move the vector's storage.
    // With empty data, as for IEND, the CRC still runs over the four type bytes.
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    appendBe32(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

std::vector<std::uint8_t> zlibOf(const std::vector<std::uint8_t> &raw)
{
    // Room for the worst case, so that compress2 cannot run out of space on data that does not
    // shrink. The variable goes in as the capacity and comes back as the length used, to which the
    // vector is then cut.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), 6) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(size);
    return out;
}

// Rows of an 8-bit image with filter type 0, as IDAT/fdAT carry them.
std::vector<std::uint8_t> unfilteredRows(const Image &image)
{
    std::vector<std::uint8_t> raw;
    // The result is height × (1 + bytesPerRow) bytes, so a decoder finds the size it expects only
    // if the header's width, depth and colour type match this image.
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto *row = image.pixels.data() + std::size_t(y) * image.bytesPerRow();
        raw.insert(raw.end(), row, row + image.bytesPerRow());
    }
    return raw;
}

// Always 13 bytes: two 4-byte sizes and five single bytes, of which the last three choose deflate,
// the standard filter set and no interlacing. Colour type 0 is grey, 6 is RGBA.
std::vector<std::uint8_t> ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colorType)
{
    std::vector<std::uint8_t> data;
    appendBe32(data, w);
    appendBe32(data, h);
    data.insert(data.end(), {depth, colorType, 0, 0, 0});
    return data;
}

// libpng calls this many times per file, so it appends. The io pointer is the vector given to
// png_set_write_fn.
void writeToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Given explicitly because a null flush function makes libpng install its default one, which takes
// the io pointer for a FILE.
void flushNothing(png_structp) { }

// The process id keeps test binaries running side by side apart, and the atomic counter does the
// same for calls and threads within one process. This only makes a name; creating and removing the
// file is up to the caller.
std::filesystem::path temporaryFile(std::string_view suffix)
{
    static std::atomic<int> counter {0};
    return std::filesystem::temp_directory_path()
        / ("velmora-imageio-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)
            + std::string(suffix));
}

} // namespace

// Stream buffer iterators pass raw bytes on, whitespace included. An empty file gives an empty
// vector, one that cannot be opened throws.
std::vector<std::uint8_t> readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The bytes move into the result before the source is made over them, so the two share a lifetime.
// The unique_ptr makes the pair move-only, and moving a vector leaves its storage where it is.
// Test the result as a bool before using ->, which returns the raw pointer even when it is null.
LoadedSource load(std::vector<std::uint8_t> bytes)
{
    LoadedSource loaded {std::move(bytes), nullptr};
    loaded.source = ImageSource::create(loaded.bytes);
    return loaded;
}

// The path operator drops the corpus root if the argument is absolute, so pass relative paths.
std::filesystem::path corpusPath(std::string_view relative)
{
    return std::filesystem::path(VELMORA_CORPUS_DIR) / relative;
}

std::vector<std::filesystem::path> corpusFiles(std::string_view folder)
{
    std::vector<std::filesystem::path> files;
    // A folder that does not exist throws filesystem_error here, so a missing corpus does not pass
    // for an empty one.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(corpusPath(folder))) {
        // The comparison is case-sensitive. README.pngsuite needs its own test because its
        // extension is .pngsuite, which neither of the others catches.
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && ext != ".md" && ext != ".txt"
            && entry.path().filename() != "README.pngsuite")
            files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes runs comparable.
    std::ranges::sort(files);
    return files;
}

unsigned sampleAt(const Image &image, int x, int y, int c)
{
    // Counts samples, not bytes, which is why the 16-bit branch casts before indexing. In an image
    // 4 wide with 3 channels, sample (1, 2, 1) is (2 × 4 + 1) × 3 + 1 = 28, at byte 56 when
    // samples take 16 bits. The coordinates must lie inside the image.
    const std::size_t i = (std::size_t(y) * image.width + x) * image.channels + c;
    if (image.bitsPerComponent == 16)
        return reinterpret_cast<const std::uint16_t *>(image.pixels.data())[i];
    return image.pixels[i];
}

std::vector<std::uint8_t> encodePNG(const Image &image, const PNGOptions &options)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handler was given above, so libpng reports a failure by jumping back here, where it
    // becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng write");
    }
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    // Indexed by channel count, 1 to 4; entry 0 is only there to shift the others into place.
    static constexpr int colorTypes[] = {
        0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_IHDR(png, info, image.width, image.height, image.bitsPerComponent, colorTypes[image.channels],
        options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    // The same density on both axes: 72 dpi is about 2835 pixels per metre.
    if (options.pixelsPerMetre)
        png_set_pHYs(png, info, *options.pixelsPerMetre, *options.pixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // png_write_info has already written the signature and IHDR, so these chunks land before the
    // first IDAT, in list order. libpng adds their length and CRC, and reads exactly four bytes of
    // the type.
    for (const PNGChunk &chunk : options.chunks)
        if (!chunk.afterImageData)
            png_write_chunk(png, reinterpret_cast<png_const_bytep>(chunk.type.data()), chunk.data.data(),
                chunk.data.size());
    // PNG stores 16-bit samples big-endian while Image holds them in native order. Without the
    // swap, 0x0102 would be read back as 0x0201 on a little-endian machine.
    if (image.bitsPerComponent == 16 && std::endian::native == std::endian::little)
        png_set_swap(png);
    // png_write_image needs all rows at hand, because it passes over them repeatedly when the
    // image is interlaced.
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.pixels.data() + std::size_t(y) * image.bytesPerRow());
    png_write_image(png, rows.data());
    // The last row has completed the image data, so these chunks fall between the final IDAT and
    // IEND.
    for (const PNGChunk &chunk : options.chunks)
        if (chunk.afterImageData)
            png_write_chunk(png, reinterpret_cast<png_const_bytep>(chunk.type.data()), chunk.data.data(),
                chunk.data.size());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> pngWithHeader(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    appendChunk(out, "IHDR", ihdr(width, height, 8, 0));
    // Fixed at 64 bytes whatever the header claims. As 8-bit grey with one filter byte per row
    // that fills a 7 × 8 image, 8 × (1 + 7); larger claims run out of data.
    appendChunk(out, "IDAT", zlibOf(std::vector<std::uint8_t>(64, 0)));
    appendChunk(out, "IEND", {});
    return out;
}

// Every frame shows the same picture, which must be 8-bit RGBA to agree with the header. A count
// of 0 still writes the first frame, and only acTL then says 0.
std::vector<std::uint8_t> encodeApng(const Image &rgba, std::uint32_t frames)
{
    // Both offsets are zero, so the frame covers the whole canvas. The delay is two big-endian
    // 16-bit numbers, {0, 1} over {0, 10}.
    auto fctl = [&](std::uint32_t sequence) {
        std::vector<std::uint8_t> data;
        appendBe32(data, sequence);
        appendBe32(data, rgba.width);
        appendBe32(data, rgba.height);
        appendBe32(data, 0);
        appendBe32(data, 0);
        data.insert(data.end(), {0, 1, 0, 10, 0, 0}); // delay 1/10 s, no disposal, source blend
        return data;
    };
    std::vector<std::uint8_t> actl;
    appendBe32(actl, frames);
    // A play count of 0 means loop without end.
    appendBe32(actl, 0);
    const std::vector<std::uint8_t> compressed = zlibOf(unfilteredRows(rgba));

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    appendChunk(out, "IHDR", ihdr(rgba.width, rgba.height, 8, 6));
    appendChunk(out, "acTL", actl);
    // fcTL and fdAT draw from one running number, and IDAT carries none. Three frames give fcTL 0,
    // IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4; a gap or repeat makes the animation invalid.
    std::uint32_t sequence = 0;
    appendChunk(out, "fcTL", fctl(sequence++));
    appendChunk(out, "IDAT", compressed);
    for (std::uint32_t f = 1; f < frames; ++f) {
        appendChunk(out, "fcTL", fctl(sequence++));
        std::vector<std::uint8_t> fdat;
        appendBe32(fdat, sequence++);
        fdat.insert(fdat.end(), compressed.begin(), compressed.end());
        appendChunk(out, "fdAT", fdat);
    }
    appendChunk(out, "IEND", {});
    return out;
}

std::vector<std::uint8_t> encodeJPEG(const Image &image, const JPEGOptions &options)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr errors {};
    // With libjpeg's standard handler a fatal error ends the process, so unlike encodePNG this
    // does not throw on failure.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // A null buffer makes libjpeg allocate and grow its own. Pointer and size are final only after
    // jpeg_finish_compress, and the memory stays the caller's to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = image.channels;
    // Must be set before jpeg_set_defaults, which picks the file's colour space from it.
    cinfo.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : image.channels == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (image.channels == 4)
        jpeg_set_colorspace(&cinfo, JCS_CMYK); // also writes Adobe's APP14 marker
    // JFIF covers grey and YCbCr only, so CMYK files go without it. The densities set below live
    // in that header and so have no effect on four channels.
    cinfo.write_JFIF_header = image.channels != 4;
    std::vector<jpeg_scan_info> scans;
    // One DC scan, then for each of the 63 AC coefficients a first scan at the coarsest bit and
    // one refinement per lower bit. With 2 refinements the Ah/Al pairs are 0/2, 2/1 and 1/0, which
    // makes 1 + 63 × 3 = 190 scans; with 0 there are 64. Component 0 alone is listed, hence grey
    // images.
    if (options.refinementScans >= 0) {
        const int first = options.refinementScans;
        scans.push_back({1, {0}, 0, 0, 0, 0});
        for (int k = 1; k < 64; ++k) {
            scans.push_back({1, {0}, k, k, 0, first});
            for (int al = first - 1; al >= 0; --al)
                scans.push_back({1, {0}, k, k, al + 1, al});
        }
        // libjpeg keeps this pointer, so it is taken after the last push_back and the vector must
        // outlive the compression.
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    }
    cinfo.density_unit = UINT8(options.densityUnit);
    cinfo.X_density = UINT16(options.xDensity);
    cinfo.Y_density = UINT16(options.yDensity);
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline. The EXIF
    // block goes into a single segment of at most 65533 bytes, 6 of them the prefix, whereas the
    // ICC call splits a long profile over several.
    if (!options.exif.empty()) {
        std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), options.exif.begin(), options.exif.end());
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    }
    if (!options.icc.empty())
        jpeg_write_icc_profile(&cinfo, options.icc.data(), unsigned(options.icc.size()));
    // libjpeg advances next_scanline itself with each row written, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            image.pixels.data() + std::size_t(cinfo.next_scanline) * image.bytesPerRow());
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The block starts at the TIFF header, without the "Exif" prefix that encodeJPEG adds. The
// orientation is not checked, so a test can also ask for values outside 1...8.
std::vector<std::uint8_t> exifWithOrientation(int orientation)
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
    exif["Exif.Image.Make"] = "Velmora Test";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return std::vector<std::uint8_t>(blob.begin(), blob.end());
}

// Lossless, except that libwebp's simple calls may change the colour of fully transparent pixels,
// so compare RGB only where alpha is not 0. Anything but 4 channels is read as RGB. A failed
// encode reports size 0 and gives an empty vector.
std::vector<std::uint8_t> encodeWebP(const Image &image)
{
    std::uint8_t *output = nullptr;
    const std::size_t size = image.channels == 4 ? WebPEncodeLosslessRGBA(image.pixels.data(), image.width,
                                 image.height, int(image.bytesPerRow()), &output)
                                                 : WebPEncodeLosslessRGB(image.pixels.data(), image.width,
                                                     image.height, int(image.bytesPerRow()), &output);
    std::vector<std::uint8_t> out(output, output + size);
    WebPFree(output);
    return out;
}

// The first frame sets the canvas, so the list must not be empty, and the frames must be RGBA of
// that same size.
std::vector<std::uint8_t> encodeAnimatedWebP(const std::vector<Image> &frames)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(frames[0].width, frames[0].height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const Image &frame : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Set before the import so that the pixels are kept as ARGB; otherwise they would be
        // converted to YUV, with loss.
        picture.use_argb = 1;
        picture.width = frame.width;
        picture.height = frame.height;
        WebPPictureImportRGBA(&picture, frame.pixels.data(), int(frame.bytesPerRow()));
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // Timestamps are start times, so this empty frame supplies the end of the last one. Three
    // frames start at 0, 100 and 200 ms and the animation ends at 300.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    std::vector<std::uint8_t> out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

std::vector<std::uint8_t> encodeTIFF(const std::vector<TIFFPage> &pages)
{
    const std::filesystem::path path = temporaryFile(".tif");
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        throw std::runtime_error("TIFFOpen");
    for (const TIFFPage &page : pages) {
        const Image &image = page.image;
        const int spp = page.samplesPerPixel ? page.samplesPerPixel : image.channels;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(page.bitsPerSample));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(spp));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, page.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
        // Predictor belongs to codecs such as LZW and Deflate, and libtiff knows the tag only once
        // such a compression is set, hence the order.
        if (page.predictor != 1)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, page.predictor);
        if (page.extraSample != 0xffff) {
            const std::uint16_t extra[] = {page.extraSample};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (page.orientation)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, page.orientation);
        if (page.resolution > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.resolution);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.resolution);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
        }
        if (!page.colormap.empty()) {
            // The entries are stored as all reds, all greens, then all blues, and libtiff wants
            // three pointers: 768 entries for 8 bits split into 256 each.
            const std::size_t n = page.colormap.size() / 3;
            TIFFSetField(tif, TIFFTAG_COLORMAP, page.colormap.data(), page.colormap.data() + n,
                page.colormap.data() + 2 * n);
        }
        if (!page.icc.empty())
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(page.icc.size()), page.icc.data());
        // Reserves one slot. libtiff then links the next directory written below this page and
        // fills in its offset, so the placeholder 0 never matters.
        if (page.withSubIfd) {
            toff_t offsets[1] = {0};
            TIFFSetField(tif, TIFFTAG_SUBIFD, 1, offsets);
        }
        // Zero for depths below 8, so packed pixels work only in the interleaved strip branch,
        // which relies on rowBytes alone.
        const std::size_t bytes = page.bitsPerSample / 8;
        // Rounded up to whole bytes: 10 one-bit pixels take (10 + 7) / 8 = 2.
        const std::size_t rowBytes = (std::size_t(image.width) * spp * page.bitsPerSample + 7) / 8;
        auto planeSample = [&](int x, int y, int plane, std::uint8_t *dst) {
            std::memcpy(
                dst, image.pixels.data() + y * rowBytes + (std::size_t(x) * spp + plane) * bytes, bytes);
        };
        if (page.tiled) {
            // TIFF requires tile sides to be multiples of 16, so this is the smallest; a 20 × 20
            // image already needs four.
            const int tile = 16;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
            // For 8-bit RGB, planar means three passes with 1 byte per pixel, interleaved one pass
            // with 3.
            const int planes = page.planar ? spp : 1;
            const std::size_t unit = page.planar ? bytes : bytes * spp;
            std::vector<std::uint8_t> buffer(std::size_t(tile) * tile * unit);
            for (int plane = 0; plane < planes; ++plane)
                for (int ty = 0; ty < image.height; ty += tile)
                    for (int tx = 0; tx < image.width; tx += tile) {
                        // Tiles are always written at full size. Clearing keeps the previous
                        // tile's samples out of the padding at the right and bottom edges, where
                        // the loops below stop early.
                        std::fill(buffer.begin(), buffer.end(), 0);
                        for (int y = ty; y < std::min(ty + tile, image.height); ++y)
                            for (int x = tx; x < std::min(tx + tile, image.width); ++x) {
                                std::uint8_t *dst = buffer.data() + ((y - ty) * tile + (x - tx)) * unit;
                                if (page.planar)
                                    planeSample(x, y, plane, dst);
                                else
                                    std::memcpy(dst,
                                        image.pixels.data() + y * rowBytes + std::size_t(x) * unit, unit);
                            }
                        TIFFWriteTile(tif, buffer.data(), tx, ty, 0, std::uint16_t(plane));
                    }
        } else {
            // Few rows per strip, so that even a small image has several: 8 rows become strips of
            // 3, 3 and 2.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3u);
            if (page.planar) {
                std::vector<std::uint8_t> row(std::size_t(image.width) * bytes);
                // Planes go one after another because each has its own strips, and libtiff expects
                // the rows within a strip in sequence.
                for (int plane = 0; plane < spp; ++plane)
                    for (int y = 0; y < image.height; ++y) {
                        for (int x = 0; x < image.width; ++x)
                            planeSample(x, y, plane, row.data() + x * bytes);
                        TIFFWriteScanline(tif, row.data(), y, std::uint16_t(plane));
                    }
            } else {
                for (int y = 0; y < image.height; ++y)
                    TIFFWriteScanline(
                        tif, const_cast<std::uint8_t *>(image.pixels.data() + y * rowBytes), y, 0);
            }
        }
        // Finishes the page and starts an empty directory, which is why every page sets its tags
        // afresh.
        TIFFWriteDirectory(tif);
        // Has to come straight after the page's own directory, since the reserved slot takes
        // whichever directory is written next.
        if (page.withSubIfd) {
            // A 1×1 reduced-resolution image hanging below the page, as cameras and scanners write them.
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            std::uint8_t pixel = 0;
            TIFFWriteScanline(tif, &pixel, 0, 0);
            TIFFWriteDirectory(tif);
        }
    }
    // Closing flushes what libtiff still holds, so the file is read back only afterwards.
    TIFFClose(tif);
    std::vector<std::uint8_t> bytes = readFile(path);
    std::filesystem::remove(path);
    return bytes;
}

namespace {

// userdata is the output vector passed to heif_context_write. An error returned here would make
// that call fail.
heif_error writeHEIF(heif_context *, const void *data, size_t size, void *userdata)
{
    auto *out = static_cast<std::vector<std::uint8_t> *>(userdata);
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    out->insert(out->end(), bytes, bytes + size);
    return heif_error {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

std::vector<std::uint8_t> encodeHEIC(const Image &rgb, int orientation, const std::vector<std::uint8_t> &exif,
    const std::vector<std::uint8_t> &icc)
{
    std::vector<std::uint8_t> out;
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    // Without an HEVC encoder the result is empty, so tests can skip instead of failing. A failed
    // encode further down also ends in an empty vector.
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return out;
    }
    // Still lossy, so decoded samples come close to the input but need a tolerance when compared.
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image *image = nullptr;
    heif_image_create(rgb.width, rgb.height, heif_colorspace_RGB,
        rgb.channels == 4 ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    if (!icc.empty())
        heif_image_set_raw_color_profile(image, "prof", icc.data(), icc.size());
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width, rgb.height, 8);
    int stride = 0;
    std::uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // The plane's stride may be wider than a row of pixels, so one copy of the whole image could
    // skew it.
    for (int y = 0; y < rgb.height; ++y)
        std::memcpy(plane + y * stride, rgb.pixels.data() + y * rgb.bytesPerRow(), rgb.bytesPerRow());
    heif_encoding_options *options = heif_encoding_options_alloc();
    // libheif numbers its orientations as EXIF does, 1 to 8, so the value is cast straight across.
    options->image_orientation = heif_orientation(orientation);
    options->save_alpha_channel = rgb.channels == 4;
    heif_image_handle *handle = nullptr;
    const bool encoded =
        heif_context_encode_image(context, image, encoder, options, &handle).code == heif_error_Ok;
    // The metadata attaches to the encoded image's handle, which exists only after a successful
    // encode, and must be added before the context is written.
    if (encoded && !exif.empty())
        heif_context_add_exif_metadata(context, handle, exif.data(), int(exif.size()));
    heif_writer writer {1, writeHEIF};
    if (encoded)
        heif_context_write(context, &writer, &out);
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

} // namespace velmora::imageio::test
