#pragma once

#include "platform/imageio/ImageSourceBase.h"

#include <span>

namespace velmora::imageio {

// JPEG through libjpeg-turbo: EXIF, XMP and Photoshop IPTC from APP1/APP13, the ICC profile from
// APP2, density from JFIF. CMYK and YCCK are turned into sRGB. Thumbnails use DCT scaling.
class JPEGDecoder final : public ImageSourceBase
{
public:
    JPEGDecoder(std::span<const std::uint8_t> data, const DecodeLimits &limits);

    std::size_t count() const override { return m_readable ? 1 : 0; }
    DecodeResult<Image> createImage(std::size_t index) const override;

protected:
    DecodeResult<ImageProperties> readProperties(std::size_t index, bool withMetadata) const override;
    DecodeResult<Image> decodeForThumbnail(
        std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const override;
    DecodeResult<DecodeCost> decodeCost(std::size_t index) const override;
    DecodeResult<DecodeCost> decodeForThumbnailCost(
        std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const override;

private:
    DecodeResult<Image> decode(int scaleDenominator) const;
    DecodeResult<DecodeCost> scaledDecodeCost(int scaleDenominator) const;
    // The DCT scale denominator a thumbnail of at least minWidth × minHeight is decoded at.
    int thumbnailScale(std::int64_t minWidth, std::int64_t minHeight) const;

    std::span<const std::uint8_t> m_data;
    bool m_readable = false;
    std::int64_t m_width = 0;
    std::int64_t m_height = 0;
    int m_components = 0;
    int m_colorSpace = 0; // J_COLOR_SPACE of the file
    std::int64_t m_coefficientBufferBytes = 0; // progressive files gather every coefficient
};

} // namespace velmora::imageio
