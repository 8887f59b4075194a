#pragma once

#include "platform/imageio/DecodeCost.h"
#include "platform/imageio/DecodeError.h"
#include "platform/imageio/DecodeLimits.h"
#include "platform/imageio/Image.h"
#include "platform/imageio/ImageProperties.h"
#include "platform/imageio/ImageType.h"
#include "platform/imageio/PlanarImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace velmora::imageio {

// An image file in memory. The bytes are not copied: they must outlive the source.
// Decoded pixels are never cached; every call decodes afresh. A source may be used from one
// thread at a time. Every request that can fail answers with the DecodeError that says why.
class ImageSource
{
public:
    // None when the bytes are no image the service recognises (or memory runs out before even the
    // source is made). Images beyond `limits` are refused before any pixel memory is allocated.
    static std::unique_ptr<ImageSource> create(
        std::span<const std::uint8_t> data, const DecodeLimits &limits = {});
    // The type create() would find, from the first bytes alone and without making a source (a
    // file's beginning is enough); none for bytes that are no image the service recognises.
    static std::optional<ImageType> typeOf(std::span<const std::uint8_t> data);
    virtual ~ImageSource() = default;

    // From content. A source of a foreign type (GIF, BMP, AVIF, JPEG 2000, ICO, PSD) has no images.
    virtual ImageType type() const = 0;
    std::string_view typeIdentifier() const { return imageio::typeIdentifier(type()); }

    // Frames, pages or top-level images; a still PNG or a JPEG is 1. 0 when unreadable: then
    // properties(0) says why.
    virtual std::size_t count() const = 0;

    virtual DecodeResult<ImageProperties> properties(std::size_t index) const = 0;

    // Full decode at stored size and orientation, keeping depth, grey/colour, alpha and ICC.
    virtual DecodeResult<Image> createImage(std::size_t index) const = 0;

    // A decode for re-encoding in the source's own format, unscaled and unrotated: the image as
    // its file codes it, when the source can give it in a form that needs nothing else (HEIC: one
    // 8-bit 4:2:0 picture of BT.601 full-range samples without alpha, rotation, mirroring or
    // crop, as a PlanarImage), otherwise what createImage gives. Either way one decode.
    virtual DecodeResult<std::variant<PlanarImage, Image>> createImageForReencoding(std::size_t index) const
    {
        auto image = createImage(index);
        if (!image)
            return std::unexpected(std::move(image.error()));
        return std::variant<PlanarImage, Image>(std::move(*image));
    }

    // An 8-bit image whose longest side is maxPixelSize (or the image's own when smaller: it
    // never enlarges), with alpha premultiplied. With withTransform the stored orientation is
    // applied so the result is upright (values outside 1...8 count as 1).
    virtual DecodeResult<Image> createThumbnail(
        std::size_t index, std::int64_t maxPixelSize, bool withTransform) const = 0;

    // What createImage(index) and createThumbnail(index, ...) take, from the header alone. An
    // error when they would refuse the image: unreadable, beyond the size limits (tooLarge), or
    // beyond the limits' maxDecodeBytes by itself (overBudget). A caller that needs memory of its
    // own to use the image adds it and compares with maxDecodeBytes before decoding.
    virtual DecodeResult<DecodeCost> imageCost(std::size_t index) const = 0;
    virtual DecodeResult<DecodeCost> thumbnailCost(
        std::size_t index, std::int64_t maxPixelSize, bool withTransform) const = 0;

    // The limits the source was created with.
    virtual const DecodeLimits &limits() const = 0;
};

} // namespace velmora::imageio
