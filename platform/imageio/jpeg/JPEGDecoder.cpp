#include "platform/imageio/jpeg/JPEGDecoder.h"

#include "platform/imageio/ColorConversion.h"
#include "platform/imageio/MetadataReader.h"
#include "platform/imageio/jpeg/JPEGErrorManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velmora::imageio {

namespace {

// libjpeg's progress monitor, which also ends a decode that reads more scans, or goes over the
// coefficients more often, than the limits allow. It is called before every row of blocks is
// read, so a scan's work is counted as soon as its header is read, before the work is done.
struct WorkLimit
{
    jpeg_progress_mgr base {};
    int maxScans = 0;
    std::int64_t maxCoefficients = 0; // 0 until the header is read
    std::int64_t coefficients = 0; // covered by the scans read so far
    int countedScan = 0;
};

void limitWork(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    const auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto *limit = reinterpret_cast<WorkLimit *>(cinfo->progress);
    if (d->input_scan_number == limit->countedScan)
        return;
    limit->countedScan = d->input_scan_number;
    if (d->input_scan_number > limit->maxScans)
        JPEGErrorManager::fail(cinfo, "more scans than the limit: no photograph has that many");
    std::int64_t blocks = 0;
    for (int i = 0; i < d->comps_in_scan; ++i)
        blocks += std::int64_t(d->cur_comp_info[i]->width_in_blocks) * d->cur_comp_info[i]->height_in_blocks;
    limit->coefficients += blocks * std::clamp(d->Se - d->Ss + 1, 1, DCTSIZE2);
    if (limit->maxCoefficients > 0 && limit->coefficients > limit->maxCoefficients)
        JPEGErrorManager::fail(cinfo, "scans that go over the coefficients more often than the limit");
}

// The coefficients of every component, as libjpeg counts its blocks.
std::int64_t coefficientCount(const jpeg_decompress_struct &cinfo)
{
    std::int64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i)
        blocks += std::int64_t(cinfo.comp_info[i].width_in_blocks) * cinfo.comp_info[i].height_in_blocks;
    return blocks * DCTSIZE2;
}

// Bytes of the buffer in which a progressive decode gathers every coefficient of the image (whole
// MCUs, two bytes each).
std::int64_t coefficientBufferBytes(const jpeg_decompress_struct &cinfo)
{
    std::int64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info &c = cinfo.comp_info[i];
        const auto roundUp = [](std::int64_t v, std::int64_t m) { return m > 0 ? (v + m - 1) / m * m : v; };
        bytes += roundUp(c.width_in_blocks, c.h_samp_factor) * roundUp(c.height_in_blocks, c.v_samp_factor)
            * std::int64_t(sizeof(JBLOCK));
    }
    return bytes;
}

// A decompressor whose memory lives in the caller's frame; the functions that call libjpeg set
// their own jump target first, so an error never unwinds past a C++ destructor.
struct Decompressor
{
    jpeg_decompress_struct cinfo {};
    JPEGErrorManager errors {};
    WorkLimit progress {};
    const DecodeLimits &limits;
    bool created = false;

    explicit Decompressor(const DecodeLimits &decodeLimits)
        : limits(decodeLimits)
    {
        errors.install(cinfo);
        progress.base.progress_monitor = limitWork;
        progress.maxScans = limits.maxProgressiveScans;
    }
    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    // Call only after setjmp(errors.jump).
    void open(std::span<const std::uint8_t> data)
    {
        jpeg_create_decompress(&cinfo);
        created = true;
        // libjpeg has no backing store: what it cannot hold within this it refuses.
        cinfo.mem->max_memory_to_use = long(std::max<std::int64_t>(limits.maxDecodeBytes, 1));
        cinfo.progress = &progress.base;
        jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    }
};

enum class Markers { none, profile, all };

struct HeaderInfo
{
    std::vector<std::uint8_t> icc;
};

// Reads the header, keeping the APP segments asked for; the ICC profile is reassembled whenever
// APP2 is kept.
bool readHeader(Decompressor &d, std::span<const std::uint8_t> data, Markers markers, HeaderInfo &info)
{
    if (setjmp(d.errors.jump))
        return false;
    d.open(data);
    if (markers != Markers::none)
        jpeg_save_markers(&d.cinfo, JPEG_APP0 + 2, 0xffff);
    if (markers == Markers::all) {
        jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xffff);
        jpeg_save_markers(&d.cinfo, JPEG_APP0 + 13, 0xffff);
    }
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    d.progress.maxCoefficients = coefficientCount(d.cinfo) * d.limits.maxCoefficientPasses;
    if (markers != Markers::none) {
        JOCTET *icc = nullptr;
        unsigned int length = 0;
        if (jpeg_read_icc_profile(&d.cinfo, &icc, &length) && icc) {
            info.icc.assign(icc, icc + length);
            std::free(icc);
        }
    }
    return true;
}

bool isCmyk(J_COLOR_SPACE space)
{
    return space == JCS_CMYK || space == JCS_YCCK;
}

// Decodes the pixels into `pixels` (`components` per pixel); the header is read already. libjpeg
// may use `libjpegBytes` of memory of its own.
bool readScanlines(
    Decompressor &d, int scaleDenominator, std::int64_t libjpegBytes, std::vector<std::uint8_t> &pixels)
{
    if (setjmp(d.errors.jump))
        return false;
    jpeg_decompress_struct &cinfo = d.cinfo;
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else if (isCmyk(cinfo.jpeg_color_space))
        cinfo.out_color_space = JCS_CMYK;
    else
        cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(scaleDenominator);
    cinfo.mem->max_memory_to_use = long(std::max<std::int64_t>(libjpegBytes, 1));
    jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = std::size_t(cinfo.output_width) * cinfo.output_components;
    // Rows are taken on as they decode, and the whole image is reserved once the first ones
    // have: a file whose data breaks off fails before it has cost the image its header claims.
    const std::size_t imageBytes = rowBytes * cinfo.output_height;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[4];
        const JDIMENSION n = std::min<JDIMENSION>(4, cinfo.output_height - cinfo.output_scanline);
        pixels.resize(rowBytes * (cinfo.output_scanline + n));
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = pixels.data() + (cinfo.output_scanline + i) * rowBytes;
        if (jpeg_read_scanlines(&cinfo, rows, n) == 0)
            JPEGErrorManager::fail(reinterpret_cast<j_common_ptr>(&cinfo), "libjpeg gave no rows");
        if (pixels.capacity() < imageBytes)
            pixels.reserve(imageBytes);
    }
    // Read on to the end marker, so that libjpeg reports data it skipped after the last rows
    // (a zeroed stretch leaves bytes the decoder never took). What follows the end marker is not read.
    jpeg_finish_decompress(&cinfo);
    return true;
}

std::string_view prefixOf(const jpeg_saved_marker_ptr marker, std::size_t length)
{
    return std::string_view(
        reinterpret_cast<const char *>(marker->data), std::min<std::size_t>(length, marker->data_length));
}

} // namespace

JPEGDecoder::JPEGDecoder(std::span<const std::uint8_t> data, const DecodeLimits &limits)
    : ImageSourceBase(ImageType::jpeg, limits)
    , m_data(data)
{
    Decompressor d(limits);
    HeaderInfo info;
    if (!readHeader(d, m_data, Markers::none, info)) {
        setOpenError(d.errors.error());
    } else if (d.cinfo.image_width == 0 || d.cinfo.image_height == 0) {
        setOpenError({DecodeError::corrupt, "an image of no size"});
    } else {
        m_readable = true;
        m_width = d.cinfo.image_width;
        m_height = d.cinfo.image_height;
        m_components = d.cinfo.num_components;
        m_colorSpace = d.cinfo.jpeg_color_space;
        m_coefficientBufferBytes = d.cinfo.progressive_mode ? coefficientBufferBytes(d.cinfo) : 0;
    }
}

DecodeResult<DecodeCost> JPEGDecoder::scaledDecodeCost(int scaleDenominator) const
{
    if (!m_readable)
        return std::unexpected(noImage(0));
    if (!withinLimits(m_width, m_height))
        return std::unexpected(tooLarge(m_width, m_height));
    const std::int64_t width = (m_width + scaleDenominator - 1) / scaleDenominator;
    const std::int64_t height = (m_height + scaleDenominator - 1) / scaleDenominator;
    const bool cmyk = isCmyk(J_COLOR_SPACE(m_colorSpace));
    const int channels = m_colorSpace == JCS_GRAYSCALE ? 1 : 3;
    const std::int64_t imageBytes = width * height * channels;
    // libjpeg's own: the coefficients of a progressive image, a few rows of every component.
    const std::int64_t libjpeg = m_coefficientBufferBytes + 16 * m_width * m_components * 2 + (1 << 20);
    // CMYK is decoded as such, then converted beside it.
    const std::int64_t decoded = cmyk ? width * height * 4 : 0;
    return DecodeCost {imageBytes + decoded + libjpeg, imageBytes};
}

DecodeResult<DecodeCost> JPEGDecoder::decodeCost(std::size_t index) const
{
    if (index != 0)
        return std::unexpected(noImage(index));
    return scaledDecodeCost(1);
}

DecodeResult<DecodeCost> JPEGDecoder::decodeForThumbnailCost(
    std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const
{
    if (index != 0)
        return std::unexpected(noImage(index));
    return scaledDecodeCost(thumbnailScale(minWidth, minHeight));
}

int JPEGDecoder::thumbnailScale(std::int64_t minWidth, std::int64_t minHeight) const
{
    // The smallest DCT scale that leaves the filter at least a factor of two to work with.
    for (int denominator : {8, 4, 2}) {
        const std::int64_t w = (m_width + denominator - 1) / denominator;
        const std::int64_t h = (m_height + denominator - 1) / denominator;
        if (w >= 2 * minWidth && h >= 2 * minHeight)
            return denominator;
    }
    return 1;
}

DecodeResult<ImageProperties> JPEGDecoder::readProperties(std::size_t index, bool withMetadata) const
{
    if (index != 0 || !m_readable)
        return std::unexpected(noImage(index));
    try {
        Decompressor d(limits());
        HeaderInfo info;
        // EXIF is read even without the rest of the metadata: it holds orientation and resolution.
        if (!readHeader(d, m_data, Markers::all, info))
            return std::unexpected(d.errors.error());
        const jpeg_decompress_struct &cinfo = d.cinfo;
        ImageProperties props;
        props.pixelWidth = cinfo.image_width;
        props.pixelHeight = cinfo.image_height;
        props.depth = cinfo.data_precision;
        props.colorModel = cinfo.jpeg_color_space == JCS_GRAYSCALE ? ColorModel::gray
            : isCmyk(cinfo.jpeg_color_space)                       ? ColorModel::cmyk
                                                                   : ColorModel::rgb;
        props.iccProfile = std::move(info.icc);

        static constexpr std::string_view exifPrefix("Exif\0\0", 6);
        static constexpr std::string_view xmpPrefix("http://ns.adobe.com/xap/1.0/\0", 29);
        static constexpr std::string_view photoshopPrefix("Photoshop 3.0\0", 14);
        bool sawExif = false, sawXmp = false;
        std::vector<std::uint8_t> photoshop;
        for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
            const std::span<const std::uint8_t> body(m->data, m->data_length);
            if (m->marker == JPEG_APP0 + 1 && !sawExif && prefixOf(m, 6) == exifPrefix) {
                sawExif = true;
                MetadataReader::readExif(props.metadata, body.subspan(6));
            } else if (withMetadata && m->marker == JPEG_APP0 + 1 && !sawXmp
                && prefixOf(m, 29) == xmpPrefix) {
                sawXmp = true;
                MetadataReader::readXmp(props.metadata,
                    std::string_view(reinterpret_cast<const char *>(body.data()) + 29, body.size() - 29));
            } else if (withMetadata && m->marker == JPEG_APP0 + 13 && prefixOf(m, 14) == photoshopPrefix) {
                photoshop.insert(photoshop.end(), body.begin() + 14, body.end());
            }
        }
        if (!photoshop.empty())
            MetadataReader::readPhotoshopIptc(props.metadata, photoshop);

        props.orientation = MetadataReader::orientation(props.metadata.exif);
        if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2)
            && cinfo.X_density > 0 && cinfo.Y_density > 0) {
            const double perInch = cinfo.density_unit == 2 ? 2.54 : 1.0;
            props.dpiWidth = cinfo.X_density * perInch;
            props.dpiHeight = cinfo.Y_density * perInch;
        } else if (auto dpi = MetadataReader::resolution(props.metadata.exif)) {
            props.dpiWidth = dpi->first;
            props.dpiHeight = dpi->second;
        }
        return props;
    } catch (...) {
        return std::unexpected(DecodeError::fromCurrentException());
    }
}

DecodeResult<Image> JPEGDecoder::decode(int scaleDenominator) const
{
    const DecodeResult<DecodeCost> cost = withinBudget(scaledDecodeCost(scaleDenominator));
    if (!cost)
        return std::unexpected(cost.error());
    try {
        Decompressor d(limits());
        HeaderInfo info;
        std::vector<std::uint8_t> pixels;
        if (!readHeader(d, m_data, Markers::profile, info)
            || !readScanlines(d, scaleDenominator, limits().maxDecodeBytes - cost->imageBytes, pixels))
            return std::unexpected(d.errors.error());
        const jpeg_decompress_struct &cinfo = d.cinfo;
        const auto width = std::int32_t(cinfo.output_width), height = std::int32_t(cinfo.output_height);
        if (cinfo.out_color_space == JCS_CMYK) {
            // Photoshop writes CMYK JPEGs inverted and marks them with its APP14 segment.
            Image image =
                ColorConversion::cmykToRgb(pixels, width, height, 8, false, cinfo.saw_Adobe_marker, info.icc);
            if (image.pixels.empty())
                return decodeFailure(DecodeError::corrupt, "CMYK samples that do not fill the image");
            return image;
        }
        Image image;
        image.width = width;
        image.height = height;
        image.channels = cinfo.output_components;
        image.bitsPerComponent = 8;
        image.pixels = std::move(pixels);
        if (ColorConversion::profileMatches(info.icc, image.isGray()))
            image.iccProfile = std::move(info.icc);
        return image;
    } catch (...) {
        return std::unexpected(DecodeError::fromCurrentException());
    }
}

DecodeResult<Image> JPEGDecoder::createImage(std::size_t index) const
{
    if (index != 0)
        return std::unexpected(noImage(index));
    return decode(1);
}

DecodeResult<Image> JPEGDecoder::decodeForThumbnail(
    std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const
{
    if (index != 0)
        return std::unexpected(noImage(index));
    return decode(thumbnailScale(minWidth, minHeight));
}

} // namespace velmora::imageio
