#include "platform/imageio/ImageSourceBase.h"

#include "platform/imageio/ColorConversion.h"
#include "platform/imageio/LanczosResampler.h"
#include "platform/imageio/OrientationTransform.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace velmora::imageio {

std::optional<ImageProperties> ImageSourceBase::properties(std::size_t index) const
{
    return readProperties(index, true);
}

std::optional<Image> ImageSourceBase::decodeForThumbnail(std::size_t index, std::int64_t, std::int64_t) const
{
    return createImage(index);
}

std::optional<Image> ImageSourceBase::createThumbnail(
    std::size_t index, std::int64_t maxPixelSize, bool withTransform) const
{
    return createThumbnail(index, maxPixelSize, withTransform, true);
}

std::optional<Image> ImageSourceBase::createThumbnail(
    std::size_t index, std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const
{
    if (maxPixelSize < 1)
        return std::nullopt;
    const std::optional<ImageProperties> props = readProperties(index, false);
    if (!props || !withinLimits(props->pixelWidth, props->pixelHeight))
        return std::nullopt;

    // The longest side becomes maxPixelSize (never more than it is); the other keeps the aspect ratio.
    const std::int64_t width = props->pixelWidth, height = props->pixelHeight;
    const std::int64_t longest = std::max(width, height);
    std::int64_t targetWidth = width, targetHeight = height;
    if (maxPixelSize < longest) {
        const double scale = double(maxPixelSize) / double(longest);
        auto scaled = [&](std::int64_t side) {
            return std::max<std::int64_t>(1, std::llround(double(side) * scale));
        };
        targetWidth = width >= height ? maxPixelSize : scaled(width);
        targetHeight = width >= height ? scaled(height) : maxPixelSize;
    }

    std::optional<Image> decoded =
        shrinkOnLoad ? decodeForThumbnail(index, targetWidth, targetHeight) : createImage(index);
    if (!decoded || decoded->width < 1 || decoded->height < 1)
        return std::nullopt;
    try {
        Image image = ColorConversion::toPremultiplied8(std::move(*decoded));
        if (image.width != targetWidth || image.height != targetHeight) {
            image = LanczosResampler::resample(image, std::int32_t(targetWidth), std::int32_t(targetHeight));
            if (image.pixels.empty())
                return std::nullopt;
        }
        if (withTransform)
            image = OrientationTransform::apply(std::move(image), props->orientation.value_or(1));
        return image;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

} // namespace velmora::imageio
