#pragma once

#include "platform/imageio/Image.h"
#include "platform/imageio/ImageType.h"
#include "platform/imageio/Metadata.h"
#include "platform/imageio/PlanarImage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::imageio {

// How one image is to be written.
struct EncodeProperties
{
    std::optional<double> quality; // 0...1, lossy encoders only
    std::optional<double> dpi;     // written for both axes when > 0
    // Written as given, except that an orientation tag, if any, is written as 1.
    Metadata metadata;
};

// Writes one image into a growable memory buffer: PNG (lossless), JPEG, HEIC or TIFF (LZW).
// The image's ICC profile is always embedded (it is its colour space, not metadata).
class ImageDestination
{
public:
    // None for a type the service cannot write.
    static std::unique_ptr<ImageDestination> create(ImageType type);
    virtual ~ImageDestination() = default;

    // Adds the single image. Only one image may be added.
    virtual void addImage(const Image &image, const EncodeProperties &properties) = 0;

    // The same for an image as its file coded it; only HEIC takes one (any other destination then
    // gives no bytes).
    virtual void addImage(const PlanarImage &image, const EncodeProperties &properties) = 0;

    // Encodes and returns the file's bytes; none on any failure.
    virtual std::optional<std::vector<std::uint8_t>> finalize() = 0;
};

} // namespace velmora::imageio
