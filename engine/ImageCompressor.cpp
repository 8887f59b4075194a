#include "engine/ImageCompressor.h"

#include "engine/ImageIntegrity.h"
#include "engine/PalettePNG.h"
#include "engine/PalettePNGRoute.h"
#include "engine/RGBABitmap.h"
#include "platform/imageio/ImageDestination.h"
#include "platform/imageio/ImageSource.h"
#include "platform/imageio/webp/WebPEncoder.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace velmora::ImageCompressor {

namespace {

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path &path)
{
    // Non-blocking open, then regular files only: a FIFO or device named like an image must not
    // hang the worker.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    if (st.st_size > 0)
        bytes.reserve(std::size_t(st.st_size));
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

// The engine's format of an image type; none for the types it does not handle.
std::optional<ImageFormat> formatOf(imageio::ImageType type)
{
    switch (type) {
    case imageio::ImageType::png:
        return ImageFormat::png;
    case imageio::ImageType::jpeg:
        return ImageFormat::jpeg;
    case imageio::ImageType::webp:
        return ImageFormat::webp;
    case imageio::ImageType::heic:
    case imageio::ImageType::heif: // HEIF without HEVC brands is read and written as HEIC
        return ImageFormat::heic;
    case imageio::ImageType::tiff:
        return ImageFormat::tiff;
    default:
        return std::nullopt;
    }
}

imageio::ImageType typeOf(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png:
        return imageio::ImageType::png;
    case ImageFormat::jpeg:
        return imageio::ImageType::jpeg;
    case ImageFormat::webp:
        return imageio::ImageType::webp;
    case ImageFormat::heic:
        return imageio::ImageType::heic;
    case ImageFormat::tiff:
        return imageio::ImageType::tiff;
    }
    return imageio::ImageType::png;
}

// Images too large to decode safely have an error of their own; every other reason a decoder gives
// (damaged, cut short, out of memory, a form it does not read) means the file cannot be read.
CompressionError errorOf(const imageio::DecodeError &error)
{
    switch (error.kind) {
    case imageio::DecodeError::tooLarge:
    case imageio::DecodeError::overBudget:
        return CompressionError::tooLarge;
    default:
        return CompressionError::unreadable;
    }
}

std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::round(v)); }

// The source's resolution tags must agree with the DPI written for the output (which may have
// been halved), so they are rewritten rather than carried over stale.
void alignResolutionTags(imageio::Metadata &metadata, std::optional<double> dpi)
{
    if (!dpi || *dpi <= 0)
        return;
    for (const char *key : {"Exif.Image.XResolution", "Exif.Image.YResolution"}) {
        auto it = metadata.exif.findKey(Exiv2::ExifKey(key));
        if (it != metadata.exif.end())
            it->setValue(std::to_string(std::lround(*dpi * 10000)) + "/10000");
    }
    auto unit = metadata.exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    if (unit != metadata.exif.end())
        unit->setValue("2");
}

imageio::EncodeProperties encodeProperties(std::optional<double> quality, std::optional<double> dpi,
                                           const imageio::Metadata &metadata)
{
    imageio::EncodeProperties properties;
    properties.quality = quality;
    if (dpi && *dpi > 0)
        properties.dpi = dpi;
    properties.metadata = metadata;
    alignResolutionTags(properties.metadata, properties.dpi);
    return properties;
}

// What the bytes hold: a source of one of the five formats, complete, with one image of a usable
// size, and that image's properties.
struct Identified
{
    std::unique_ptr<imageio::ImageSource> source;
    ImageFormat format;
    imageio::ImageProperties properties;
};

std::expected<Identified, CompressionError> identify(
    std::span<const std::uint8_t> data, const imageio::DecodeLimits &limits)
{
    std::unique_ptr<imageio::ImageSource> source = imageio::ImageSource::create(data, limits);
    if (!source)
        return std::unexpected(CompressionError::unreadable);
    const std::optional<ImageFormat> format = formatOf(source->type());
    if (!format)
        return std::unexpected(CompressionError::unsupportedFormat);
    // A file still being written is refused from its structure alone, however much of it decodes.
    if (!ImageIntegrity::isComplete(data, *format))
        return std::unexpected(CompressionError::unreadable);
    const std::size_t count = source->count();
    if (count > 1)
        return std::unexpected(CompressionError::multipleFrames);
    // A source without images says why when asked for the first one.
    imageio::DecodeResult<imageio::ImageProperties> properties = source->properties(0);
    if (!properties)
        return std::unexpected(errorOf(properties.error()));
    if (count < 1 || properties->pixelWidth < 1 || properties->pixelHeight < 1)
        return std::unexpected(CompressionError::unreadable);
    return Identified {std::move(source), *format, std::move(*properties)};
}

// How the image is to be compressed, settled before anything is decoded.
struct Plan
{
    ImageFormat sourceFormat = ImageFormat::png;
    ImageFormat outputFormat = ImageFormat::png;
    CompressionPreset preset = CompressionPreset::balanced;
    double quality = 0;
    // The output's size: the image as displayed (orientations 5 to 8 swap its sides), scaled.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Decoded as stored when neither scaling nor turning is needed; otherwise through the
    // source's thumbnail path, which does both on the way.
    bool fullSize = true;
    // HEIC kept as HEIC at full size: the image as the file codes it where the source can give
    // it so (nothing in between needs RGB), sparing a lossy round trip through RGB.
    bool asCoded = false;
    std::optional<double> dpi;
    imageio::Metadata metadata;

    std::int64_t longestSide() const { return std::max(width, height); }
};

std::expected<Plan, CompressionError> plan(
    const Identified &identified, const CompressionOptions &options, const imageio::DecodeLimits &limits)
{
    const imageio::ImageProperties &properties = identified.properties;
    Plan planned;
    planned.sourceFormat = identified.format;
    planned.outputFormat = options.outputFormat.resolved(identified.format);
    planned.preset = options.preset;
    planned.quality = options.preset.quality();

    const int orientation = properties.orientation.value_or(1);
    std::int64_t width = properties.pixelWidth;
    std::int64_t height = properties.pixelHeight;
    if (orientation >= 5 && orientation <= 8)
        std::swap(width, height);
    const double scale = options.maxDimensions.scale(width);
    planned.width = std::max<std::int64_t>(1, roundHalfAway(double(width) * scale));
    planned.height = std::max<std::int64_t>(1, roundHalfAway(double(height) * scale));
    planned.fullSize = scale >= 1 && orientation == 1;
    planned.asCoded = planned.fullSize && planned.sourceFormat == ImageFormat::heic
        && planned.outputFormat == ImageFormat::heic;

    // WebP holds at most 16383 pixels a side: what it cannot write is not decoded.
    if (planned.outputFormat == ImageFormat::webp
        && (planned.width > imageio::WebPEncoder::kMaxSide
            || planned.height > imageio::WebPEncoder::kMaxSide))
        return std::unexpected(CompressionError::encodingFailed);

    // The decode and the encoder's copies must fit the memory budget together, as the header says
    // before anything is allocated.
    const imageio::ImageSource &source = *identified.source;
    const imageio::DecodeResult<imageio::DecodeCost> cost =
        planned.fullSize ? source.imageCost(0) : source.thumbnailCost(0, planned.longestSide(), true);
    if (!cost)
        return std::unexpected(errorOf(cost.error()));
    const std::int64_t encoderBytes = encodingBytes(planned.outputFormat, planned.preset, planned.width,
        planned.height, cost->imageBytes, properties.hasAlpha);
    if (std::max(cost->peakBytes, cost->imageBytes + encoderBytes) > limits.maxDecodeBytes)
        return std::unexpected(CompressionError::tooLarge);

    // The resolution travels whether or not metadata is kept; halving a 144-DPI screenshot halves it.
    planned.dpi = properties.dpiWidth;
    if (planned.dpi && options.maxDimensions == MaxDimensions::halfScale && *planned.dpi >= 144)
        *planned.dpi /= 2;
    if (!options.stripMetadata)
        planned.metadata = preservedMetadata(properties);
    return planned;
}

// The image as planned: scaled and upright, or in full as stored, or as its file codes it.
using Decoded = std::variant<imageio::PlanarImage, imageio::Image>;

std::expected<Decoded, CompressionError> decode(const imageio::ImageSource &source, const Plan &plan)
{
    if (plan.asCoded) {
        imageio::DecodeResult<Decoded> decoded = source.createImageForReencoding(0);
        if (!decoded)
            return std::unexpected(errorOf(decoded.error()));
        const imageio::Image *image = std::get_if<imageio::Image>(&*decoded);
        if (image && (image->width < 1 || image->height < 1))
            return std::unexpected(CompressionError::unreadable);
        return std::move(*decoded);
    }
    imageio::DecodeResult<imageio::Image> image =
        plan.fullSize ? source.createImage(0) : source.createThumbnail(0, plan.longestSide(), true);
    if (!image)
        return std::unexpected(errorOf(image.error()));
    if (image->width < 1 || image->height < 1)
        return std::unexpected(CompressionError::unreadable);
    return Decoded(std::move(*image));
}

// A decoded image in the planned output format; none when the encoder gives nothing.
std::optional<std::vector<std::uint8_t>> encodeImage(imageio::Image &&image, const Plan &plan)
{
    switch (plan.outputFormat) {
    case ImageFormat::png:
        return encodePNG(image, plan.preset, plan.dpi, plan.metadata);
    case ImageFormat::jpeg: {
        // JPEG has no alpha: a transparent image is composited over white first.
        if (!image.hasAlpha())
            return encodeWithImageIO(image, ImageFormat::jpeg, plan.quality, plan.dpi, plan.metadata);
        const std::optional<imageio::Image> flat = flattened(image);
        if (!flat)
            return std::nullopt;
        return encodeWithImageIO(*flat, ImageFormat::jpeg, plan.quality, plan.dpi, plan.metadata);
    }
    case ImageFormat::webp:
        // The last use of the decoded image: the raster may be drawn in its memory. WebP output
        // carries neither metadata nor resolution.
        return encodeWebP(std::move(image), plan.quality);
    case ImageFormat::heic:
        return encodeWithImageIO(image, ImageFormat::heic, plan.quality, plan.dpi, plan.metadata);
    case ImageFormat::tiff:
        return encodeWithImageIO(image, ImageFormat::tiff, std::nullopt, plan.dpi, plan.metadata);
    }
    return std::nullopt;
}

Result encode(Decoded &&decoded, const Plan &plan)
{
    std::optional<std::vector<std::uint8_t>> encoded;
    std::int64_t width = 0, height = 0; // after scaling and orientation
    if (const imageio::PlanarImage *planes = std::get_if<imageio::PlanarImage>(&decoded)) {
        width = planes->width;
        height = planes->height;
        encoded = encodeWithImageIO(*planes, plan.quality, plan.dpi, plan.metadata);
    } else {
        imageio::Image &image = std::get<imageio::Image>(decoded);
        width = image.width;
        height = image.height;
        encoded = encodeImage(std::move(image), plan);
    }
    if (!encoded || encoded->empty())
        return std::unexpected(CompressionError::encodingFailed);
    return CompressionResult {std::move(*encoded), plan.outputFormat, plan.sourceFormat, width, height};
}

} // namespace

Result compress(const std::filesystem::path &contentsOf, const CompressionOptions &options)
{
    return compress(contentsOf, options, imageio::DecodeLimits {});
}

Result compress(const std::filesystem::path &contentsOf, const CompressionOptions &options,
    const imageio::DecodeLimits &limits)
{
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = readWholeFile(contentsOf);
    } catch (...) { // a file larger than memory
    }
    if (!bytes)
        return std::unexpected(CompressionError::unreadable);
    return compress(std::span<const std::uint8_t>(*bytes), options, limits);
}

Result compress(std::span<const std::uint8_t> data, const CompressionOptions &options)
{
    return compress(data, options, imageio::DecodeLimits {});
}

std::int64_t encodingBytes(ImageFormat format, CompressionPreset preset, std::int64_t width,
    std::int64_t height, std::int64_t imageBytes, bool hasAlpha)
{
    // Per pixel, as measured on a 50 MP photo (bench/hostile-inputs) with about 10 % to spare.
    const std::int64_t pixels = width * height;
    switch (format) {
    case ImageFormat::png:
        // The palette route's RGBA raster, quantizer, indices and deflate stage (12.4 measured);
        // then, or alone, the lossless encoder's trials.
        return std::max(PalettePNG::quantizerSettings(preset) ? pixels * 14 : 0, imageBytes + pixels);
    case ImageFormat::jpeg:
        // The coefficients of the progressive encoder (3 bytes a pixel at 4:2:0) and its output
        // (5.0); with alpha, the image composited over white besides (9.7).
        return pixels * (hasAlpha ? 11 : 6);
    case ImageFormat::webp:
        // libwebp's YUV picture and output (1.8 measured: the image goes to it as it is, or is
        // drawn in its own memory); with alpha, libwebp's lossless coding of the alpha plane on
        // top, which alone takes some 24 (30.4).
        return pixels * (hasAlpha ? 34 : 4);
    case ImageFormat::heic:
        // The YCbCr planes, x265's pictures and lookahead, the output (14.5); alpha is a second
        // picture.
        return pixels * (hasAlpha ? 26 : 16);
    case ImageFormat::tiff:
        // The LZW-coded file growing in memory: noise codes to more than its raw size (1.5 times
        // the image measured on a photo).
        return imageBytes * 3;
    }
    return pixels * 45;
}

Result compress(std::span<const std::uint8_t> data, const CompressionOptions &options,
    const imageio::DecodeLimits &limits)
{
    // Identify, plan, decode, encode. The engine answers with an error kind, never an exception:
    // running out of memory (libraries report it by throwing) is unreadable until the image is
    // decoded and encodingFailed after. The source goes before the encoder takes its memory.
    std::optional<Plan> planned;
    std::expected<Decoded, CompressionError> decoded = std::unexpected(CompressionError::unreadable);
    try {
        imageio::initializeMetadataSupport();
        const std::expected<Identified, CompressionError> identified = identify(data, limits);
        if (!identified)
            return std::unexpected(identified.error());
        std::expected<Plan, CompressionError> settled = plan(*identified, options, limits);
        if (!settled)
            return std::unexpected(settled.error());
        planned = std::move(*settled);
        decoded = decode(*identified->source, *planned);
    } catch (...) {
        return std::unexpected(CompressionError::unreadable);
    }
    if (!decoded)
        return std::unexpected(decoded.error());
    try {
        return encode(std::move(*decoded), *planned);
    } catch (...) {
        return std::unexpected(CompressionError::encodingFailed);
    }
}

std::optional<imageio::Image> flattened(const imageio::Image &image)
{
    if (image.width < 1 || image.height < 1 || image.channels < 1 || image.channels > 4
        || image.pixels.size() < image.bytesPerRow() * std::size_t(image.height))
        return std::nullopt;

    imageio::Image flat;
    flat.width = image.width;
    flat.height = image.height;
    flat.channels = image.isGray() ? 1 : 3;
    flat.bitsPerComponent = 8;
    flat.iccProfile = image.iccProfile;
    const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    try {
        flat.pixels.resize(count * flat.channels);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }

    const bool wide = image.bitsPerComponent == 16;
    const double maxValue = wide ? 65535.0 : 255.0;
    const auto sample = [&](std::size_t index) -> double {
        if (!wide)
            return image.pixels[index];
        std::uint16_t v;
        std::memcpy(&v, image.pixels.data() + index * 2, 2);
        return v;
    };
    const int colourChannels = flat.channels;
    std::uint8_t *out = flat.pixels.data();
    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t base = p * image.channels;
        const double alpha = image.hasAlpha() ? sample(base + image.channels - 1) / maxValue : 1.0;
        for (int c = 0; c < colourChannels; ++c) {
            const double value = sample(base + c) / maxValue;
            const double over = image.premultiplied ? value + (1.0 - alpha) : value * alpha + (1.0 - alpha);
            *out++ = std::uint8_t(std::clamp(std::lround(over * 255.0), 0L, 255L));
        }
    }
    return flat;
}

imageio::Metadata preservedMetadata(const imageio::ImageProperties &properties)
{
    imageio::Metadata kept = properties.metadata;
    for (const char *key : {"Exif.Image.Orientation", "Exif.Image.Compression"}) {
        auto it = kept.exif.findKey(Exiv2::ExifKey(key));
        while (it != kept.exif.end()) {
            kept.exif.erase(it);
            it = kept.exif.findKey(Exiv2::ExifKey(key));
        }
    }
    return kept;
}

std::optional<std::vector<std::uint8_t>> encodeWithImageIO(const imageio::Image &image, ImageFormat format,
                                                           std::optional<double> quality,
                                                           std::optional<double> dpi,
                                                           const imageio::Metadata &metadata)
{
    auto destination = imageio::ImageDestination::create(typeOf(format));
    if (!destination)
        return std::nullopt;
    destination->addImage(image, encodeProperties(quality, dpi, metadata));
    return destination->finalize();
}

std::optional<std::vector<std::uint8_t>> encodeWithImageIO(const imageio::PlanarImage &image,
                                                           std::optional<double> quality,
                                                           std::optional<double> dpi,
                                                           const imageio::Metadata &metadata)
{
    auto destination = imageio::ImageDestination::create(imageio::ImageType::heic);
    if (!destination)
        return std::nullopt;
    destination->addImage(image, encodeProperties(quality, dpi, metadata));
    return destination->finalize();
}

std::optional<std::vector<std::uint8_t>> encodeWebP(imageio::Image &&image, double quality)
{
    // 8-bit sRGB colour without alpha is what the raster would hold already: libwebp takes the
    // rows as they are (and writes the same file as from the raster with opaque alpha).
    if (image.channels == 3 && image.bitsPerComponent == 8 && image.iccProfile.empty()
        && image.pixels.size() >= image.bytesPerRow() * std::size_t(image.height))
        return imageio::WebPEncoder::encode(image.pixels.data(), image.width, image.height,
            std::int64_t(image.bytesPerRow()), false, quality,
            [&] { image.pixels = std::vector<std::uint8_t>(); });
    // Otherwise the raster, drawn in the image's memory where it can be, with straight alpha.
    const bool alpha = image.hasAlpha();
    std::optional<RGBABitmap> bitmap = RGBABitmap::create(std::move(image));
    image.pixels = std::vector<std::uint8_t>(); // drawn (or taken over): not needed any more
    if (!bitmap)
        return std::nullopt;
    if (alpha)
        bitmap->unpremultiply();
    return imageio::WebPEncoder::encode(bitmap->pixels(), bitmap->width(), bitmap->height(),
        bitmap->bytesPerRow(), true, quality, [&] { bitmap.reset(); });
}

} // namespace velmora::ImageCompressor
