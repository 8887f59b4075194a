/*
 * Encodes an Image as a JPEG in memory with libjpeg. encode checks the image, gathers settings,
 * metadata payloads and row buffers in a JpegJob, and passes it to writeJpeg, which makes the
 * libjpeg calls and leaves the result in the job's buffer. Rows are converted one at a time by
 * row8, with alpha composited over white since JPEG has none.
 */
#include "platform/imageio/JpegEncoder.h"

#include "platform/imageio/ImageDestinationPixels.h"
#include "platform/imageio/JpegErrorManager.h"
#include "platform/imageio/MetadataWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace velmora::imageio::JpegEncoder {

namespace {

// A marker's 16-bit length counts its own two bytes, which leaves 65535 - 2 for the payload.
constexpr unsigned kMaxMarkerPayload = 65533;
constexpr char kExifSignature[] = "Exif\0"; // followed by one more NUL: "Exif\0\0"
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // written with its NUL
constexpr char kPhotoshopSignature[] = "Photoshop 3.0"; // written with its NUL

// Everything the libjpeg calls need, built before the setjmp scope so that a longjmp out of
// libjpeg never skips a C++ destructor.
struct JpegJob
{
    explicit JpegJob(const Image &source)
        : image(source)
    { }

    const Image &image;
    int quality = 80;
    bool progressive = true;
    std::optional<double> dpi;
    std::vector<std::uint8_t> exif; // whole APP1 payloads, signature included
    std::vector<std::uint8_t> xmp;
    std::vector<std::uint8_t> iptc; // APP13 payload
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> scratch;
    unsigned char *buffer = nullptr; // malloc'ed by jpeg_mem_dest
    unsigned long size = 0;
};

// An empty result makes writeJpeg leave the marker out, so a block too big for one segment is
// dropped and the image is still encoded. With the 6-byte Exif signature the data may take up to
// 65527 bytes.
std::vector<std::uint8_t> segment(
    const char *signature, std::size_t signatureSize, const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || signatureSize + size > kMaxMarkerPayload)
        return {};
    std::vector<std::uint8_t> out(signature, signature + signatureSize);
    out.insert(out.end(), data, data + size);
    return out;
}

bool writeJpeg(JpegJob &job)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    errors.install(cinfo);
    // setjmp returns 0 at first; an error in a later libjpeg call comes back here with 1 and ends
    // the job.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job.buffer, &job.size);

    const Image &image = job.image;
    const auto layout =
        image.isGray() ? ImageDestinationPixels::Layout8::gray : ImageDestinationPixels::Layout8::rgb;
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = ImageDestinationPixels::channelCount(layout);
    cinfo.in_color_space = image.isGray() ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space and overwrites other parameters, so quality, sampling and density are
    // set after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    cinfo.optimize_coding = TRUE;
    if (!image.isGray()) {
        // 4:2:0 for every lossy quality, full chroma resolution at the top.
        const int sampling = job.quality >= 100 ? 1 : 2;
        // The factors are relative: luma 2 x 2 over chroma 1 x 1 stores a 4000 x 3000 image with
        // 2000 x 1500 chroma.
        cinfo.comp_info[0].h_samp_factor = sampling;
        cinfo.comp_info[0].v_samp_factor = sampling;
        cinfo.comp_info[1].h_samp_factor = cinfo.comp_info[1].v_samp_factor = 1;
        cinfo.comp_info[2].h_samp_factor = cinfo.comp_info[2].v_samp_factor = 1;
    }
    if (job.progressive)
        jpeg_simple_progression(&cinfo);
    // Density is a whole number of dots per inch: 72.6 is stored as 73, and 0.3 is raised to 1.
    if (job.dpi && *job.dpi > 0) {
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1;
        const auto density = UINT16(std::clamp(std::lround(*job.dpi), 1L, 65535L));
        cinfo.X_density = density;
        cinfo.Y_density = density;
    }

    // Writes the JFIF header when enabled; the markers below must follow this call and precede the
    // first scanline.
    jpeg_start_compress(&cinfo, TRUE);
    if (!job.exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, job.exif.data(), unsigned(job.exif.size()));
    if (!job.xmp.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, job.xmp.data(), unsigned(job.xmp.size()));
    // libjpeg splits the profile over several APP2 markers, so the one-segment limit does not
    // apply.
    if (!image.iccProfile.empty())
        jpeg_write_icc_profile(&cinfo, image.iccProfile.data(), unsigned(image.iccProfile.size()));
    if (!job.iptc.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 13, job.iptc.data(), unsigned(job.iptc.size()));

    JSAMPROW rows[1] = {job.row.data()};
    while (cinfo.next_scanline < cinfo.image_height) {
        ImageDestinationPixels::row8(
            image, std::int32_t(cinfo.next_scanline), layout, job.row.data(), job.scratch.data());
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes the remaining data and gives job.buffer and job.size their final values.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

// 0.8 gives 80, 1.7 is held to 100 and NaN takes the default. 0.996 rounds to 100, which also
// switches writeJpeg to full chroma.
int libjpegQuality(double quality)
{
    if (!std::isfinite(quality))
        quality = kDefaultQuality;
    return int(std::clamp(std::lround(quality * 100.0), 0L, 100L));
}

std::optional<std::vector<std::uint8_t>> encode(
    const Image &image, const EncodeProperties &properties, const Settings &settings)
{
    if (!ImageDestinationPixels::isWritable(image) || image.width > JPEG_MAX_DIMENSION
        || image.height > JPEG_MAX_DIMENSION)
        return std::nullopt;

    JpegJob job {image};
    job.quality = libjpegQuality(properties.quality.value_or(kDefaultQuality));
    job.progressive = settings.progressive;
    job.dpi = properties.dpi;

    const Metadata metadata =
        MetadataWriter::prepared(properties.metadata, image.width, image.height, properties.dpi);
    const std::vector<std::uint8_t> exif = MetadataWriter::exifBlock(metadata.exif);
    // sizeof counts the literal's own terminator, which supplies the second NUL after Exif.
    job.exif = segment(kExifSignature, sizeof kExifSignature, exif.data(), exif.size());
    const std::string xmp = MetadataWriter::xmpPacket(metadata.xmp);
    job.xmp = segment(
        kXmpSignature, sizeof kXmpSignature, reinterpret_cast<const std::uint8_t *>(xmp.data()), xmp.size());
    const std::vector<std::uint8_t> iptc = MetadataWriter::iptcResourceBlock(metadata.iptc);
    job.iptc = segment(kPhotoshopSignature, sizeof kPhotoshopSignature, iptc.data(), iptc.size());

    job.row.resize(std::size_t(image.width) * 3);
    if (image.bitsPerComponent == 16)
        job.scratch.resize(image.bytesPerRow());

    const bool ok = writeJpeg(job);
    const std::unique_ptr<unsigned char, void (*)(void *)> buffer(job.buffer, std::free);
    if (!ok || !buffer || job.size == 0)
        return std::nullopt;
    // Copied because a vector cannot take over memory that came from malloc.
    return std::vector<std::uint8_t>(buffer.get(), buffer.get() + job.size);
}

} // namespace velmora::imageio::JpegEncoder
