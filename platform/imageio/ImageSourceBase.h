#pragma once

#include "platform/imageio/ImageSource.h"

namespace velmora::imageio {

// What every decoder shares: the type, the size limits and the thumbnail pipeline
// (shrink on load, 8-bit premultiplied, Lanczos3, orientation).
class ImageSourceBase : public ImageSource
{
public:
    ImageType type() const override { return m_type; }
    std::size_t count() const override { return 0; }
    std::optional<ImageProperties> properties(std::size_t index) const override;
    std::optional<Image> createImage(std::size_t) const override { return std::nullopt; }
    std::optional<Image> createThumbnail(
        std::size_t index, std::int64_t maxPixelSize, bool withTransform) const override;

    // The same, choosing whether the codec may shrink while decoding (DCT scaling, WebP scaling).
    // Off, the full image is decoded and the filter does all the work; benchmarks compare both.
    std::optional<Image> createThumbnail(
        std::size_t index, std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const;

    std::optional<DecodeCost> imageCost(std::size_t index) const override;
    std::optional<DecodeCost> thumbnailCost(
        std::size_t index, std::int64_t maxPixelSize, bool withTransform) const override;
    std::optional<DecodeCost> thumbnailCost(
        std::size_t index, std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const;

    // A recognised format whose images the service does not read: no images, no properties.
    explicit ImageSourceBase(ImageType type, const DecodeLimits &limits = {})
        : m_type(type)
        , m_limits(limits)
    { }

    const DecodeLimits &limits() const override { return m_limits; }

protected:
    // True when an image of this size may be decoded (DecodeLimits::allowsSize).
    bool withinLimits(std::int64_t width, std::int64_t height) const
    {
        return m_limits.allowsSize(width, height);
    }

    // Properties of image `index`; without metadata only size, orientation and pixel layout need be
    // filled (the thumbnail path asks for no more). None for an index out of range or an unreadable header.
    virtual std::optional<ImageProperties> readProperties(std::size_t, bool /*withMetadata*/) const
    {
        return std::nullopt;
    }

    // Decodes image `index` for a thumbnail of minWidth × minHeight (stored orientation). A codec that
    // can shrink while decoding returns an image at least twice that size in both directions, or the
    // full image; the default decodes in full.
    virtual std::optional<Image> decodeForThumbnail(
        std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const;

    // What createImage(index) takes, from the header; none when the image cannot be decoded. A
    // format the service does not read has no images.
    virtual std::optional<DecodeCost> decodeCost(std::size_t) const { return std::nullopt; }
    // What decodeForThumbnail(index, minWidth, minHeight) takes; by default a full decode.
    virtual std::optional<DecodeCost> decodeForThumbnailCost(
        std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const;

    // True when the cost is known and within maxDecodeBytes: decoders ask before they allocate.
    bool withinBudget(const std::optional<DecodeCost> &cost) const
    {
        return cost && cost->peakBytes <= m_limits.maxDecodeBytes;
    }

private:
    std::optional<DecodeCost> thumbnailCost(std::size_t index, const ImageProperties &props,
        std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const;

    ImageType m_type;
    DecodeLimits m_limits;
};

} // namespace velmora::imageio
