/*
 * Encodes an image as a PNG in memory through libpng. prepare gathers the metadata blocks and a
 * scratch row into a job, and writePng runs one complete libpng write of that job into an Output.
 * A job outlives a single write, so several trials can share the metadata work. One encode makes a
 * single write with the caller's settings; the other makes two with fixed settings and returns the
 * smaller result. Failures inside libpng come back as a false result from writePng, and the caller
 * gets no value.
 */
#include "platform/imageio/PngEncoder.h"

#include "platform/imageio/ImageDestinationPixels.h"
#include "platform/imageio/MetadataWriter.h"

#include <png.h>

#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <string>

namespace velmora::imageio::PngEncoder {

namespace {

// Everything the libpng calls need, built before the setjmp scope so that a longjmp out of
// libpng never skips a C++ destructor.
struct PngJob
{
    PngJob(const Image &source, std::optional<double> resolution)
        : image(source)
        , dpi(resolution)
    { }

    // Only a reference: the image passed to encode has to stay alive and unchanged for as long as
    // the job is used.
    const Image &image;
    std::optional<double> dpi;
    std::vector<std::uint8_t> exif;
    std::string xmp;
    std::string iptc;
    // Scratch space for one converted row, sized by prepare only when the image needs
    // unpremultiplying and empty otherwise.
    std::vector<std::uint8_t> row;
};

// Where one trial writes; a trial that grows past `limit` has lost and stops early.
struct Output
{
    std::vector<std::uint8_t> bytes;
    // Inclusive: output of exactly this many bytes still passes.
    std::size_t limit = SIZE_MAX;
};

// libpng's write callback. An exception must not travel through libpng's C frames, so a failed
// allocation is turned into a flag. png_error is raised only after the catch block has ended,
// because it leaves by longjmp.
void writeData(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<Output *>(png_get_io_ptr(png));
    bool ok = out->bytes.size() + length <= out->limit;
    if (ok) {
        try {
            out->bytes.insert(out->bytes.end(), data, data + length);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok)
        png_error(png, "output abandoned");
}

// There is nothing to flush in memory, but the callback has to exist: given null, libpng falls
// back to its stdio flush, which would take the Output pointer for a FILE.
void flushData(png_structp) { }

// libpng requires that an error handler does not return. This one jumps back to the setjmp in
// writePng, which cleans up and reports false.
[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) { }

// IPTC the way exiftool and ImageMagick read it from PNG: a "Raw profile type iptc" text whose
// value is the Photoshop resource block in hex, 36 bytes to a line.
std::string rawIptcProfile(const std::vector<std::uint8_t> &block)
{
    if (block.empty())
        return {};
    static constexpr char hex[] = "0123456789abcdef";
    // The length is right-aligned in eight columns, so 1234 is written as four spaces and the
    // digits.
    std::string length = std::to_string(block.size());
    std::string text = "\niptc\n" + std::string(length.size() < 8 ? 8 - length.size() : 0, ' ') + length;
    // Two digits per byte, a line break before every 36 bytes and a closing one: 100 bytes need
    // 200 digits and 100 / 36 + 2 = 4 breaks.
    text.reserve(text.size() + block.size() * 2 + block.size() / 36 + 2);
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (i % 36 == 0)
            text += '\n';
        text += hex[block[i] >> 4];
        text += hex[block[i] & 0x0f];
    }
    text += '\n';
    return text;
}

// One full encode of the job. False means libpng failed, or the output passed its limit or ran out
// of memory; output.bytes may then hold a truncated file and must not be used.
bool writePng(PngJob &job, const Settings &s, Output &output)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Every later libpng error lands here. Locals with destructors must not be added below this
    // point, since the jump would skip them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }

    const Image &image = job.image;
    png_set_write_fn(png, &output, writeData, flushData);
    // A profile libpng finds fault with is left out instead of failing the image.
    png_set_benign_errors(png, 1);

    int colorType = PNG_COLOR_TYPE_RGB;
    switch (image.channels) {
    case 1:
        colorType = PNG_COLOR_TYPE_GRAY;
        break;
    case 2:
        colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        break;
    case 3:
        colorType = PNG_COLOR_TYPE_RGB;
        break;
    default:
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    }
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), image.bitsPerComponent,
        colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    // A negative filter setting lets libpng choose among all its row filters; other values are
    // passed on as the filter mask.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters < 0 ? PNG_ALL_FILTERS : s.filters);
    png_set_compression_level(png, s.level);
    png_set_compression_strategy(png, s.strategy);
    png_set_compression_mem_level(png, s.memLevel);
    png_set_compression_window_bits(png, s.windowBits);
    // Fewer, larger IDAT chunks: 12 bytes of framing per 256 KiB instead of per 8 KiB.
    png_set_compression_buffer_size(png, 256 * 1024);
    png_set_text_compression_level(png, 9);

    if (!image.iccProfile.empty()) {
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, image.iccProfile.data(),
            png_uint_32(image.iccProfile.size()));
    } else {
        // An image without a profile is declared to be sRGB.
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    }

    if (job.dpi && *job.dpi > 0) {
        // PNG states density in pixels per metre: 300 dpi gives 300 / 0.0254 = 11811. The clamp
        // keeps the value from rounding to zero and within PNG's 31-bit integer range.
        const double perMetre = std::round(*job.dpi / 0.0254);
        const auto ppm = png_uint_32(perMetre < 1 ? 1 : perMetre > 2147483647.0 ? 2147483647.0 : perMetre);
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    }

    if (!job.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(job.exif.size()), job.exif.data());

    png_text texts[2] = {};
    int textCount = 0;
    if (!job.xmp.empty()) {
        png_text &t = texts[textCount++];
        t.compression = PNG_ITXT_COMPRESSION_NONE;
        t.key = const_cast<char *>("XML:com.adobe.xmp");
        t.text = job.xmp.data();
        t.itxt_length = job.xmp.size();
    }
    if (!job.iptc.empty()) {
        png_text &t = texts[textCount++];
        t.compression = PNG_TEXT_COMPRESSION_zTXt;
        t.key = const_cast<char *>("Raw profile type iptc");
        t.text = job.iptc.data();
        t.text_length = job.iptc.size();
    }
    if (textCount > 0)
        png_set_text(png, info, texts, textCount);

    png_write_info(png, info);
    // PNG stores 16-bit samples big-endian, while the image holds them in native order. The swap
    // applies to the rows, so it is set before the first one is written.
    if (image.bitsPerComponent == 16 && std::endian::native == std::endian::little)
        png_set_swap(png);

    const std::size_t rowBytes = image.bytesPerRow();
    const bool convert = ImageDestinationPixels::needsUnpremultiply(image);
    for (std::int32_t y = 0; y < image.height; ++y) {
        // PNG alpha is not premultiplied. Rows are converted one at a time through the scratch
        // row, which leaves the source untouched and avoids a second full image.
        if (convert) {
            ImageDestinationPixels::straightRow(image, y, job.row.data());
            png_write_row(png, job.row.data());
        } else {
            png_write_row(png, const_cast<png_bytep>(image.pixels.data() + std::size_t(y) * rowBytes));
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

namespace {

// Does the work that is common to all trials. None when the pixel layout cannot be written.
std::optional<PngJob> prepare(const Image &image, const EncodeProperties &properties)
{
    if (!ImageDestinationPixels::isWritable(image))
        return std::nullopt;
    const Metadata metadata =
        MetadataWriter::prepared(properties.metadata, image.width, image.height, properties.dpi);
    std::optional<PngJob> job(std::in_place, image, properties.dpi);
    job->exif = MetadataWriter::exifBlock(metadata.exif);
    job->xmp = MetadataWriter::xmpPacket(metadata.xmp);
    job->iptc = rawIptcProfile(MetadataWriter::iptcResourceBlock(metadata.iptc));
    if (ImageDestinationPixels::needsUnpremultiply(image))
        job->row.resize(image.bytesPerRow());
    return job;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encode(
    const Image &image, const EncodeProperties &properties, const Settings &settings)
{
    auto job = prepare(image, properties);
    Output output;
    if (!job || !writePng(*job, settings, output))
        return std::nullopt;
    return std::move(output.bytes);
}

// Tries both built-in settings and returns the smaller file; on a tie the photographic one stays.
std::optional<std::vector<std::uint8_t>> encode(const Image &image, const EncodeProperties &properties)
{
    auto job = prepare(image, properties);
    if (!job)
        return std::nullopt;
    // The fast photographic trial first: its size bounds the flat one, which on photographic
    // content loses early and stops.
    Output photographic;
    const bool hasPhotographic = writePng(*job, kPhotographicTrial, photographic);
    Output flat;
    // One byte less than the first result, so the second write can succeed only by being strictly
    // smaller: after 1000 bytes it may use 999. If the first write failed, the limit stays at its
    // unbounded default.
    if (hasPhotographic)
        flat.limit = photographic.bytes.size() - 1;
    // Success here already proves the flat result smaller, so no sizes are compared.
    if (writePng(*job, kFlatTrial, flat))
        return std::move(flat.bytes);
    if (hasPhotographic)
        return std::move(photographic.bytes);
    return std::nullopt;
}

} // namespace velmora::imageio::PngEncoder
