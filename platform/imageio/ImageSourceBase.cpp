/*
 * Runs the thumbnail pipeline and the cost estimates that decoders inherit. createThumbnail reads
 * the header, has thumbnailCost refuse a bad size or an excessive cost, then decodes, converts to
 * premultiplied 8 bits, resamples and turns upright. thumbnailCost adds up the same steps in the
 * same order, so a change to one must be matched in the other. A decoder plugs in through
 * readProperties, createImage, decodeCost and the decodeForThumbnail pair; the defaults of the
 * first three end in noImage.
 */
#include "platform/imageio/ImageSourceBase.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/imageio/ColorConversion.h"
#include "platform/imageio/LanczosResampler.h"
#include "platform/imageio/OrientationTransform.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace velmora::imageio {

// With nothing overridden, image requests fall through to noImage and return the error set here.
// The constructor is protected, so make_unique cannot reach it.
std::unique_ptr<ImageSource> ImageSourceBase::foreign(ImageType type)
{
    std::unique_ptr<ImageSourceBase> source(new ImageSourceBase(type));
    source->setOpenError(
        {DecodeError::unsupported, std::string(imageio::typeIdentifier(type)) + " images are not read"});
    return source;
}

DecodeError ImageSourceBase::tooLarge(std::int64_t width, std::int64_t height) const
{
    return {DecodeError::tooLarge,
        std::to_string(width) + " x " + std::to_string(height) + " pixels, beyond "
            + std::to_string(m_limits.maxSide) + " a side or " + std::to_string(m_limits.maxPixelCount)
            + " in all"};
}

// A cost equal to the budget passes, and an incoming error is handed back unchanged.
DecodeResult<DecodeCost> ImageSourceBase::withinBudget(DecodeResult<DecodeCost> cost) const
{
    if (cost && cost->peakBytes > m_limits.maxDecodeBytes)
        return decodeFailure(DecodeError::overBudget,
            std::to_string(cost->peakBytes) + " bytes to decode, beyond the budget of "
                + std::to_string(m_limits.maxDecodeBytes));
    return cost;
}

// The open error comes first, since a message about the index would hide the real cause.
DecodeError ImageSourceBase::noImage(std::size_t index) const
{
    if (m_openError)
        return *m_openError;
    return {DecodeError::corrupt,
        "no image " + std::to_string(index) + " in a file of " + std::to_string(count())};
}

DecodeResult<ImageProperties> ImageSourceBase::properties(std::size_t index) const
{
    return readProperties(index, true);
}

// A decoder that overrides this to shrink must override decodeForThumbnailCost as well, or the
// budget check will count a full decode.
DecodeResult<Image> ImageSourceBase::decodeForThumbnail(std::size_t index, std::int64_t, std::int64_t) const
{
    return createImage(index);
}

DecodeResult<Image> ImageSourceBase::createThumbnail(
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
    // Past this point longest is above maxPixelSize, which thumbnailCost has checked is at least
    // 1, so the division below cannot be by zero.
    if (maxPixelSize >= longest)
        return {width, height};
    const double scale = double(maxPixelSize) / double(longest);
    // 4000 x 3000 at 200 gives a scale of 0.05 and 200 x 150. A 10000 x 10 strip at 100 would
    // round to a height of 0, so the scaled side is kept at 1 or more.
    auto scaled = [&](std::int64_t side) {
        return std::max<std::int64_t>(1, std::llround(double(side) * scale));
    };
    return {width >= height ? maxPixelSize : scaled(width), width >= height ? scaled(height) : maxPixelSize};
}

} // namespace

DecodeResult<DecodeCost> ImageSourceBase::decodeForThumbnailCost(
    std::size_t index, std::int64_t, std::int64_t) const
{
    return decodeCost(index);
}

DecodeResult<DecodeCost> ImageSourceBase::imageCost(std::size_t index) const
{
    return withinBudget(decodeCost(index));
}

DecodeResult<DecodeCost> ImageSourceBase::thumbnailCost(
    std::size_t index, std::int64_t maxPixelSize, bool withTransform) const
{
    return thumbnailCost(index, maxPixelSize, withTransform, true);
}

DecodeResult<DecodeCost> ImageSourceBase::thumbnailCost(
    std::size_t index, std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const
{
    const DecodeResult<ImageProperties> props = readProperties(index, false);
    if (!props)
        return std::unexpected(props.error());
    return thumbnailCost(index, *props, maxPixelSize, withTransform, shrinkOnLoad);
}

DecodeResult<DecodeCost> ImageSourceBase::thumbnailCost(std::size_t index, const ImageProperties &props,
    std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const
{
    if (maxPixelSize < 1)
        return decodeFailure(
            DecodeError::unsupported, "a thumbnail of " + std::to_string(maxPixelSize) + " pixels");
    if (!withinLimits(props.pixelWidth, props.pixelHeight))
        return std::unexpected(tooLarge(props.pixelWidth, props.pixelHeight));
    const Size target = thumbnailSize(props, maxPixelSize);
    DecodeResult<DecodeCost> cost =
        shrinkOnLoad ? decodeForThumbnailCost(index, target.width, target.height) : decodeCost(index);
    if (!cost)
        return cost;
    // Narrowed to 8 bits beside the decoded samples, premultiplied in place, resampled into the
    // thumbnail (up to 4 channels) with a row of floats per band, turned upright into a copy.
    if (props.depth > 8)
        cost = cost->then(cost->imageBytes / 2);
    const std::int64_t thumbnail = target.width * target.height * 4;
    // Four floats, 16 bytes, for each stored pixel across, times the processor count: 4000 wide on
    // 8 processors adds 512000 bytes.
    if (target.width != props.pixelWidth || target.height != props.pixelHeight)
        cost = cost->then(thumbnail, props.pixelWidth * 16 * dispatch::activeProcessorCount());
    const int orientation = props.orientation.value_or(1);
    // Orientation 1 and values outside 1 to 8 count as upright, so no copy is added.
    if (withTransform && orientation >= 2 && orientation <= 8)
        cost = cost->then(thumbnail);
    return withinBudget(cost);
}

DecodeResult<Image> ImageSourceBase::createThumbnail(
    std::size_t index, std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const
{
    const DecodeResult<ImageProperties> props = readProperties(index, false);
    if (!props)
        return std::unexpected(props.error());
    // Comes before any pixels are decoded. It also turns away a maxPixelSize below 1, which
    // thumbnailSize relies on.
    if (auto cost = thumbnailCost(index, *props, maxPixelSize, withTransform, shrinkOnLoad); !cost)
        return std::unexpected(std::move(cost.error()));
    const auto [targetWidth, targetHeight] = thumbnailSize(*props, maxPixelSize);

    // The target sides are in stored orientation, so turning comes last: 200 x 150 with a quarter
    // turn ends as 150 x 200.
    DecodeResult<Image> decoded =
        shrinkOnLoad ? decodeForThumbnail(index, targetWidth, targetHeight) : createImage(index);
    if (!decoded)
        return decoded;
    if (decoded->width < 1 || decoded->height < 1)
        return decodeFailure(DecodeError::corrupt, "the decoder gave an empty image");
    // An exception below, such as running out of memory, becomes a DecodeError. The decode above
    // lies outside this block and reports through its own result.
    try {
        Image image = ColorConversion::toPremultiplied8(std::move(*decoded));
        // A shrinking codec may return a size between stored and target, so the image itself is
        // compared, not props.
        if (image.width != targetWidth || image.height != targetHeight) {
            image = LanczosResampler::resample(image, std::int32_t(targetWidth), std::int32_t(targetHeight));
            if (image.pixels.empty())
                return decodeFailure(DecodeError::unsupported, "a layout the resampler does not take");
        }
        if (withTransform)
            image = OrientationTransform::apply(std::move(image), props->orientation.value_or(1));
        return image;
    } catch (...) {
        return std::unexpected(DecodeError::fromCurrentException());
    }
}

} // namespace velmora::imageio
