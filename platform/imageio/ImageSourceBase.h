#pragma once

#include "platform/imageio/ImageSource.h"

#include <optional>

namespace velmora::imageio {

// What every decoder shares: the type, the size limits, the errors of a file whose structure
// could not be read, and the thumbnail pipeline (shrink on load, 8-bit premultiplied, Lanczos3,
// orientation).
class ImageSourceBase : public ImageSource
{
public:
    // A recognised format whose images the service does not read: no images, and every request
    // answers unsupported.
    static std::unique_ptr<ImageSource> foreign(ImageType type);

    ImageType type() const override { return m_type; }
    std::size_t count() const override { return 0; }
    DecodeResult<ImageProperties> properties(std::size_t index) const override;
    DecodeResult<Image> createImage(std::size_t index) const override
    {
        return std::unexpected(noImage(index));
    }
    DecodeResult<Image> createThumbnail(
        std::size_t index, std::int64_t maxPixelSize, bool withTransform) const override;

    // The same, choosing whether the codec may shrink while decoding (DCT scaling, WebP scaling).
    // Off, the full image is decoded and the filter does all the work; benchmarks compare both.
    DecodeResult<Image> createThumbnail(
        std::size_t index, std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const;

    DecodeResult<DecodeCost> imageCost(std::size_t index) const override;
    DecodeResult<DecodeCost> thumbnailCost(
        std::size_t index, std::int64_t maxPixelSize, bool withTransform) const override;
    DecodeResult<DecodeCost> thumbnailCost(
        std::size_t index, std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const;

    const DecodeLimits &limits() const override { return m_limits; }

protected:
    explicit ImageSourceBase(ImageType type, const DecodeLimits &limits = {})
        : m_type(type)
        , m_limits(limits)
    { }

    // True when an image of this size may be decoded (DecodeLimits::allowsSize).
    bool withinLimits(std::int64_t width, std::int64_t height) const
    {
        return m_limits.allowsSize(width, height);
    }
    // The error for an image of this size that is beyond the limits.
    DecodeError tooLarge(std::int64_t width, std::int64_t height) const;

    // The cost itself when it is within maxDecodeBytes; overBudget when it is beyond, the cost's
    // own error when there is none. Decoders ask before they allocate.
    DecodeResult<DecodeCost> withinBudget(DecodeResult<DecodeCost> cost) const;

    // What kept a decoder from reading the file's structure (count() is then 0). Every request for
    // an image answers it.
    void setOpenError(DecodeError error) { m_openError = std::move(error); }
    // Why there is no image `index`: the error met while reading the structure, or else an index
    // beyond count().
    DecodeError noImage(std::size_t index) const;

    // Properties of image `index`; without metadata only size, orientation and pixel layout need be
    // filled (the thumbnail path asks for no more).
    virtual DecodeResult<ImageProperties> readProperties(std::size_t index, bool /*withMetadata*/) const
    {
        return std::unexpected(noImage(index));
    }

    // Decodes image `index` for a thumbnail of minWidth × minHeight (stored orientation). A codec that
    // can shrink while decoding returns an image at least twice that size in both directions, or the
    // full image; the default decodes in full.
    virtual DecodeResult<Image> decodeForThumbnail(
        std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const;

    // What createImage(index) takes, from the header.
    virtual DecodeResult<DecodeCost> decodeCost(std::size_t index) const
    {
        return std::unexpected(noImage(index));
    }
    // What decodeForThumbnail(index, minWidth, minHeight) takes; by default a full decode.
    virtual DecodeResult<DecodeCost> decodeForThumbnailCost(
        std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const;

private:
    DecodeResult<DecodeCost> thumbnailCost(std::size_t index, const ImageProperties &props,
        std::int64_t maxPixelSize, bool withTransform, bool shrinkOnLoad) const;

    ImageType m_type;
    DecodeLimits m_limits;
    std::optional<DecodeError> m_openError;
};

} // namespace velmora::imageio
