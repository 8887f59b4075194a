#include "platform/imageio/ImageSourceBase.h"

#include "platform/dispatch/Dispatch.h"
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

namespace {

struct Size
{
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The longest side becomes maxPixelSize (never more than it is); the other keeps the aspect ratio.
Size thumbnailSize(const ImageProperties &props, std::int64_t maxPixelSize)
{
    const std::int64_t width = props.pixelWidth, height = props.pixelHeight;
    const std::int64_t longest = std::max(width, height);
    if (maxPixelSize >= longest)
        return {width, height};
    const double scale = double(maxPixelSize) / double(longest);
    auto scaled = [&](std::int64_t side) {
        return std::max<std::int64_t>(1, std::llround(double(side) * scale));
    };
    return {width >= height ? maxPixelSize : scaled(width), width >= height ? scaled(height) : maxPixelSize};
}

} // namespace

std::optional<DecodeCost> ImageSourceBase::decodeForThumbnailCost(
    std::size_t index, std::int64_t, std::int64_t) const
{
    return decodeCost(index);
}

std::optional<DecodeCost> ImageSourceBase::imageCost(std::size_t index) const
{
    std::optional<DecodeCost> cost = decodeCost(index);
    if (!withinBudget(cost))
        return std::nullopt;
    return cost;
}

std::optional<DecodeCost> ImageSourceBase::thumbnailCost(
    std::size_t index, std::int64_t maxPixelSize, bool withTransform) const
{
    return thumbnailCost(index, maxPixelSize, withTransform, true);
}

std::optional<DecodeCost> ImageSourceBase::thumbnailCost(
    std::size_t index, std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const
{
    const std::optional<ImageProperties> props = readProperties(index, false);
    if (!props)
        return std::nullopt;
    return thumbnailCost(index, *props, maxPixelSize, withTransform, shrinkOnLoad);
}

std::optional<DecodeCost> ImageSourceBase::thumbnailCost(std::size_t index, const ImageProperties &props,
    std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const
{
    if (maxPixelSize < 1 || !withinLimits(props.pixelWidth, props.pixelHeight))
        return std::nullopt;
    const Size target = thumbnailSize(props, maxPixelSize);
    std::optional<DecodeCost> cost =
        shrinkOnLoad ? decodeForThumbnailCost(index, target.width, target.height) : decodeCost(index);
    if (!cost)
        return std::nullopt;
    // Narrowed to 8 bits beside the decoded samples, premultiplied in place, resampled into the
    // thumbnail (up to 4 channels) with a row of floats per band, turned upright into a copy.
    if (props.depth > 8)
        cost = cost->then(cost->imageBytes / 2);
    const std::int64_t thumbnail = target.width * target.height * 4;
    if (target.width != props.pixelWidth || target.height != props.pixelHeight)
        cost = cost->then(thumbnail, props.pixelWidth * 16 * dispatch::activeProcessorCount());
    const int orientation = props.orientation.value_or(1);
    if (withTransform && orientation >= 2 && orientation <= 8)
        cost = cost->then(thumbnail);
    if (!withinBudget(cost))
        return std::nullopt;
    return cost;
}

std::optional<Image> ImageSourceBase::createThumbnail(
    std::size_t index, std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const
{
    const std::optional<ImageProperties> props = readProperties(index, false);
    if (!props || !thumbnailCost(index, *props, maxPixelSize, withTransform, shrinkOnLoad))
        return std::nullopt;
    const auto [targetWidth, targetHeight] = thumbnailSize(*props, maxPixelSize);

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
