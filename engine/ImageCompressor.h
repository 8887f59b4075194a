#pragma once

#include "core/CompressionError.h"
#include "core/CompressionOptions.h"
#include "core/CompressionResult.h"
#include "core/ImageFormat.h"
#include "platform/imageio/DecodeLimits.h"
#include "platform/imageio/Image.h"
#include "platform/imageio/ImageProperties.h"
#include "platform/imageio/PlanarImage.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

// Turns the bytes of one image file into a smaller re-encoding of it. Stateless and reentrant:
// nothing persists between calls and nothing is written anywhere.
namespace velmora::ImageCompressor {

using Result = std::expected<CompressionResult, CompressionError>;

// Reads the whole file; any read error is `unreadable`. An image beyond the decode limits' sizes
// is `tooLarge`. Never throws: running out of memory is `unreadable` while decoding and
// `encodingFailed` while encoding.
Result compress(const std::filesystem::path &contentsOf, const CompressionOptions &options);
Result compress(std::span<const std::uint8_t> data, const CompressionOptions &options);
// The same under other decode limits (tests, fuzzers and velmora-compress --budget set the memory
// budget). An image whose decode and encoding together would need more than
// limits.maxDecodeBytes is `tooLarge` before anything is decoded.
Result compress(const std::filesystem::path &contentsOf, const CompressionOptions &options,
    const imageio::DecodeLimits &limits);
Result compress(std::span<const std::uint8_t> data, const CompressionOptions &options,
    const imageio::DecodeLimits &limits);

// What the encoder for `format` needs beside the decoded image, in bytes, for an image of
// width × height whose decoded samples take imageBytes.
std::int64_t encodingBytes(ImageFormat format, CompressionPreset preset, std::int64_t width,
    std::int64_t height, std::int64_t imageBytes, bool hasAlpha);

// The stages, for the palette route and for tests.

// The image composited over opaque white, without alpha (8 bits, same colour model and profile).
std::optional<imageio::Image> flattened(const imageio::Image &image);

// What of the source's metadata may travel to the output: everything but the orientation and the
// TIFF compression tag, which describe the source file rather than the picture.
imageio::Metadata preservedMetadata(const imageio::ImageProperties &properties);

std::optional<std::vector<std::uint8_t>> encodeWithImageIO(const imageio::Image &image, ImageFormat format,
                                                           std::optional<double> quality,
                                                           std::optional<double> dpi,
                                                           const imageio::Metadata &metadata);

// HEIC from the planes of a HEIC source, as its file coded them.
std::optional<std::vector<std::uint8_t>> encodeWithImageIO(const imageio::PlanarImage &image,
                                                           std::optional<double> quality,
                                                           std::optional<double> dpi,
                                                           const imageio::Metadata &metadata);

// Lossy WebP at quality (0...1) × 100 (imageio's WebPEncoder) of an image no longer needed: of its
// RGBABitmap with straight alpha, drawn in the image's own memory where it can be, or of its rows
// as they are when they are 8-bit sRGB without alpha already. None for images 16384 pixels or more
// on a side. The image's pixels may be taken over.
std::optional<std::vector<std::uint8_t>> encodeWebP(imageio::Image &&image, double quality);

} // namespace velmora::ImageCompressor
