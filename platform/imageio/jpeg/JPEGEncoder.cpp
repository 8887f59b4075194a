#include "platform/imageio/jpeg/JPEGEncoder.h"

#include "platform/imageio/ImageDestinationPixels.h"
#include "platform/imageio/MetadataWriter.h"
#include "platform/imageio/SRGBConverter.h"
#include "platform/imageio/jpeg/JPEGErrorManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace velmora::imageio::JPEGEncoder {

namespace {

constexpr unsigned kMaxMarkerPayload = 65533;
// An ICC profile travels in at most 255 APP2 markers, each with 14 bytes of its own before the
// profile's: a longer one would need marker numbers that do not exist.
constexpr std::size_t kMaxIccProfile = 255 * std::size_t(kMaxMarkerPayload - 14);
constexpr char kExifSignature[] = "Exif\0"; // followed by one more NUL: "Exif\0\0"
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // written with its NUL
constexpr char kPhotoshopSignature[] = "Photoshop 3.0"; // written with its NUL

// Everything the libjpeg calls need, built before the setjmp scope so that a longjmp out of
// libjpeg never skips a C++ destructor.
struct JPEGJob
{
    explicit JPEGJob(const Image &source)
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
    bool writesProfile = false;
    std::optional<SRGBConverter> toSRGB; // for a profile that cannot be written
    std::vector<std::uint8_t> out; // the file, as libjpeg writes it
};

// libjpeg writes into a vector that grows as it fills. (jpeg_mem_dest frees its buffer when it
// grows and hands the new one over only at the end, so after an error in between, out of memory
// say, the buffer its caller holds is already freed.)
struct Output
{
    jpeg_destination_mgr base {}; // first: libjpeg's pointer to it points to the Output
    std::vector<std::uint8_t> *bytes = nullptr;
};

Output &outputOf(j_compress_ptr cinfo)
{
    return *reinterpret_cast<Output *>(cinfo->dest);
}

// Makes the output `size` bytes long and points libjpeg at the part after `written`; out of
// memory ends the libjpeg call.
void resizeOutput(j_compress_ptr cinfo, std::size_t written, std::size_t size)
{
    Output &output = outputOf(cinfo);
    bool resized = true;
    try {
        output.bytes->resize(size);
    } catch (...) {
        resized = false;
    }
    if (!resized)
        JPEGErrorManager::fail(reinterpret_cast<j_common_ptr>(cinfo), "out of memory for the output");
    output.base.next_output_byte = output.bytes->data() + written;
    output.base.free_in_buffer = size - written;
}

void startOutput(j_compress_ptr cinfo)
{
    resizeOutput(cinfo, 0, std::size_t(64) << 10);
}

boolean growOutput(j_compress_ptr cinfo)
{
    // libjpeg asks when the whole buffer is full.
    const std::size_t written = outputOf(cinfo).bytes->size();
    resizeOutput(cinfo, written, written * 2);
    return TRUE;
}

void endOutput(j_compress_ptr cinfo)
{
    Output &output = outputOf(cinfo);
    output.bytes->resize(output.bytes->size() - output.base.free_in_buffer);
}

std::vector<std::uint8_t> segment(
    const char *signature, std::size_t signatureSize, const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || signatureSize + size > kMaxMarkerPayload)
        return {};
    std::vector<std::uint8_t> out(signature, signature + signatureSize);
    out.insert(out.end(), data, data + size);
    return out;
}

bool writeJPEG(JPEGJob &job)
{
    jpeg_compress_struct cinfo;
    JPEGErrorManager errors;
    Output output;
    errors.install(cinfo);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    output.base.init_destination = startOutput;
    output.base.empty_output_buffer = growOutput;
    output.base.term_destination = endOutput;
    output.bytes = &job.out;
    cinfo.dest = &output.base;

    const Image &image = job.image;
    const auto layout =
        image.isGray() ? ImageDestinationPixels::Layout8::gray : ImageDestinationPixels::Layout8::rgb;
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = ImageDestinationPixels::channelCount(layout);
    cinfo.in_color_space = image.isGray() ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    cinfo.optimize_coding = TRUE;
    if (!image.isGray()) {
        // 4:2:0 for every lossy quality, full chroma resolution at the top.
        const int sampling = job.quality >= 100 ? 1 : 2;
        cinfo.comp_info[0].h_samp_factor = sampling;
        cinfo.comp_info[0].v_samp_factor = sampling;
        cinfo.comp_info[1].h_samp_factor = cinfo.comp_info[1].v_samp_factor = 1;
        cinfo.comp_info[2].h_samp_factor = cinfo.comp_info[2].v_samp_factor = 1;
    }
    if (job.progressive)
        jpeg_simple_progression(&cinfo);
    if (job.dpi && *job.dpi > 0) {
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1;
        const auto density = UINT16(std::clamp(std::lround(*job.dpi), 1L, 65535L));
        cinfo.X_density = density;
        cinfo.Y_density = density;
    }

    jpeg_start_compress(&cinfo, TRUE);
    if (!job.exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, job.exif.data(), unsigned(job.exif.size()));
    if (!job.xmp.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, job.xmp.data(), unsigned(job.xmp.size()));
    if (job.writesProfile)
        jpeg_write_icc_profile(&cinfo, image.iccProfile.data(), unsigned(image.iccProfile.size()));
    if (!job.iptc.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 13, job.iptc.data(), unsigned(job.iptc.size()));

    JSAMPROW rows[1] = {job.row.data()};
    while (cinfo.next_scanline < cinfo.image_height) {
        ImageDestinationPixels::row8(
            image, std::int32_t(cinfo.next_scanline), layout, job.row.data(), job.scratch.data());
        if (job.toSRGB)
            job.toSRGB->convert(job.row.data(), std::size_t(image.width));
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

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

    JPEGJob job {image};
    job.quality = libjpegQuality(properties.quality.value_or(kDefaultQuality));
    job.progressive = settings.progressive;
    job.dpi = properties.dpi;

    const Metadata metadata =
        MetadataWriter::prepared(properties.metadata, image.width, image.height, properties.dpi);
    const std::vector<std::uint8_t> exif = MetadataWriter::exifBlock(metadata.exif);
    job.exif = segment(kExifSignature, sizeof kExifSignature, exif.data(), exif.size());
    const std::string xmp = MetadataWriter::xmpPacket(metadata.xmp);
    job.xmp = segment(
        kXmpSignature, sizeof kXmpSignature, reinterpret_cast<const std::uint8_t *>(xmp.data()), xmp.size());
    const std::vector<std::uint8_t> iptc = MetadataWriter::iptcResourceBlock(metadata.iptc);
    job.iptc = segment(kPhotoshopSignature, sizeof kPhotoshopSignature, iptc.data(), iptc.size());

    // A profile longer than the APP2 chain can hold cannot be carried: the pixels are converted to
    // sRGB and no profile is written, as for WebP (a profile that cannot be used leaves them as
    // they are).
    job.writesProfile = !image.iccProfile.empty() && image.iccProfile.size() <= kMaxIccProfile;
    if (image.iccProfile.size() > kMaxIccProfile)
        job.toSRGB = SRGBConverter::create(image.iccProfile, image.isGray());

    job.row.resize(std::size_t(image.width) * 3);
    if (image.bitsPerComponent == 16)
        job.scratch.resize(image.bytesPerRow());

    const bool ok = writeJPEG(job);
    if (!ok || job.out.empty())
        return std::nullopt;
    return std::move(job.out);
}

} // namespace velmora::imageio::JPEGEncoder
