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
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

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

bool isOpaque(const imageio::Image &image) { return !image.hasAlpha(); }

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

Result compressWithin(std::span<const std::uint8_t> data, const CompressionOptions &options,
    const imageio::DecodeLimits &limits, bool &encoding)
{
    imageio::initializeMetadataSupport();

    // 1-2. Identify the content.
    const auto source = imageio::ImageSource::create(data, limits);
    if (!source)
        return std::unexpected(CompressionError::unreadable);
    const auto sourceFormat = formatOf(source->type());
    if (!sourceFormat)
        return std::unexpected(CompressionError::unsupportedFormat);

    // 3. Refuse files that are still being written.
    if (!ImageIntegrity::isComplete(data, *sourceFormat))
        return std::unexpected(CompressionError::unreadable);

    // 4. One image only.
    const std::size_t count = source->count();
    if (count < 1) {
        const auto why = source->properties(0);
        return std::unexpected(why ? CompressionError::unreadable : errorOf(why.error()));
    }
    if (count > 1)
        return std::unexpected(CompressionError::multipleFrames);

    // 5. A usable size.
    const auto properties = source->properties(0);
    if (!properties)
        return std::unexpected(errorOf(properties.error()));
    if (properties->pixelWidth < 1 || properties->pixelHeight < 1)
        return std::unexpected(CompressionError::unreadable);

    // 6-8. Displayed size, scale and target size.
    const int orientation = properties->orientation.value_or(1);
    std::int64_t width = properties->pixelWidth;
    std::int64_t height = properties->pixelHeight;
    if (orientation >= 5 && orientation <= 8)
        std::swap(width, height);
    const double scale = options.maxDimensions.scale(width);
    const std::int64_t targetWidth = std::max<std::int64_t>(1, roundHalfAway(double(width) * scale));
    const std::int64_t targetHeight = std::max<std::int64_t>(1, roundHalfAway(double(height) * scale));

    // 11 (needed by 9). The output format. WebP holds at most 16383 pixels a side: what it cannot
    // write is not decoded.
    const ImageFormat outputFormat = options.outputFormat.resolved(*sourceFormat);
    if (outputFormat == ImageFormat::webp
        && (targetWidth > imageio::WebPEncoder::kMaxSide || targetHeight > imageio::WebPEncoder::kMaxSide))
        return std::unexpected(CompressionError::encodingFailed);

    // 9. Decode, scaled and upright where needed, if the decode and the encoder's copies fit the
    // memory budget together (worked out from the header, before anything is allocated). HEIC
    // kept as HEIC at full size may come as the file codes it (nothing in between needs RGB),
    // sparing a lossy round trip through RGB.
    const bool fullSize = scale >= 1 && orientation == 1;
    const std::int64_t longestSide = std::max(targetWidth, targetHeight);
    const auto cost = fullSize ? source->imageCost(0) : source->thumbnailCost(0, longestSide, true);
    if (!cost)
        return std::unexpected(errorOf(cost.error()));
    const std::int64_t encoderBytes = encodingBytes(
        outputFormat, options.preset, targetWidth, targetHeight, cost->imageBytes, properties->hasAlpha);
    if (std::max(cost->peakBytes, cost->imageBytes + encoderBytes) > limits.maxDecodeBytes)
        return std::unexpected(CompressionError::tooLarge);
    std::optional<imageio::Image> image;
    std::optional<imageio::PlanarImage> coded;
    std::optional<imageio::DecodeError> decodeError;
    if (fullSize) {
        if (*sourceFormat == ImageFormat::heic && outputFormat == ImageFormat::heic) {
            if (auto decoded = source->createImageForReencoding(0)) {
                if (auto *planar = std::get_if<imageio::PlanarImage>(&*decoded))
                    coded = std::move(*planar);
                else
                    image = std::move(std::get<imageio::Image>(*decoded));
            } else {
                decodeError = std::move(decoded.error());
            }
        } else if (auto decoded = source->createImage(0)) {
            image = std::move(*decoded);
        } else {
            decodeError = std::move(decoded.error());
        }
    } else if (auto decoded = source->createThumbnail(0, longestSide, true)) {
        image = std::move(*decoded);
    } else {
        decodeError = std::move(decoded.error());
    }
    if (decodeError)
        return std::unexpected(errorOf(*decodeError));
    if (!coded && (!image || image->width < 1 || image->height < 1))
        return std::unexpected(CompressionError::unreadable);

    // 10. Resolution travels whether or not metadata is kept.
    std::optional<double> dpi = properties->dpiWidth;
    if (dpi && options.maxDimensions == MaxDimensions::halfScale && *dpi >= 144)
        *dpi /= 2;

    // 12-13.
    const imageio::Metadata metadata =
        options.stripMetadata ? imageio::Metadata{} : preservedMetadata(*properties);
    const double quality = options.preset.quality();

    // 14. Encode.
    encoding = true;
    std::optional<std::vector<std::uint8_t>> encoded;
    const std::int64_t outputWidth = image ? image->width : 0, outputHeight = image ? image->height : 0;
    if (coded) {
        encoded = encodeWithImageIO(*coded, quality, dpi, metadata);
        if (!encoded || encoded->empty())
            return std::unexpected(CompressionError::encodingFailed);
        return CompressionResult{std::move(*encoded), outputFormat, *sourceFormat, coded->width, coded->height};
    }
    switch (outputFormat) {
    case ImageFormat::png:
        encoded = encodePNG(*image, options.preset, dpi, metadata);
        break;
    case ImageFormat::jpeg: {
        if (isOpaque(*image)) {
            encoded = encodeWithImageIO(*image, ImageFormat::jpeg, quality, dpi, metadata);
        } else {
            const auto flat = flattened(*image);
            if (!flat)
                return std::unexpected(CompressionError::encodingFailed);
            encoded = encodeWithImageIO(*flat, ImageFormat::jpeg, quality, dpi, metadata);
        }
        break;
    }
    case ImageFormat::webp:
        // The last use of the decoded image: the raster may be drawn in its memory.
        encoded = ImageCompressor::encodeWebP(std::move(*image), quality);
        break;
    case ImageFormat::heic:
        encoded = encodeWithImageIO(*image, ImageFormat::heic, quality, dpi, metadata);
        break;
    case ImageFormat::tiff:
        encoded = encodeWithImageIO(*image, ImageFormat::tiff, std::nullopt, dpi, metadata);
        break;
    }

    // 15-16.
    if (!encoded || encoded->empty())
        return std::unexpected(CompressionError::encodingFailed);
    return CompressionResult{std::move(*encoded), outputFormat, *sourceFormat, outputWidth, outputHeight};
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
    // The engine answers with an error kind, never an exception: running out of memory (libraries
    // report it by throwing) is unreadable while decoding and encodingFailed while encoding.
    bool encoding = false;
    try {
        return compressWithin(data, options, limits, encoding);
    } catch (...) {
        return std::unexpected(encoding ? CompressionError::encodingFailed : CompressionError::unreadable);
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
            std::int64_t(image.bytesPerRow()), false, quality, [&] { image.pixels = std::vector<std::uint8_t>(); });
    // Otherwise the raster, drawn in the image's memory where it can be, with straight alpha.
    const bool alpha = image.hasAlpha();
    std::optional<RGBABitmap> bitmap = RGBABitmap::create(std::move(image));
    image.pixels = std::vector<std::uint8_t>(); // drawn (or taken over): not needed any more
    if (!bitmap)
        return std::nullopt;
    if (alpha)
        bitmap->unpremultiply();
    return imageio::WebPEncoder::encode(bitmap->pixels(), bitmap->width(), bitmap->height(), bitmap->bytesPerRow(),
        true, quality, [&] { bitmap.reset(); });
}

} // namespace velmora::ImageCompressor
