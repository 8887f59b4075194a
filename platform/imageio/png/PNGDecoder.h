#pragma once

#include "platform/imageio/ImageSourceBase.h"

#include <span>

namespace velmora::imageio {

// PNG and APNG through libpng. Our own chunk walker finds the frame count (acTL before the first
// IDAT), the metadata chunks (eXIf, XMP in iTXt) and the colour chunks (iCCP, pHYs, tRNS); libpng
// decodes the pixels of the default image with no gamma or colour correction.
class PNGDecoder final : public ImageSourceBase
{
public:
    PNGDecoder(std::span<const std::uint8_t> data, const DecodeLimits &limits);

    std::size_t count() const override;
    DecodeResult<Image> createImage(std::size_t index) const override;

protected:
    DecodeResult<ImageProperties> readProperties(std::size_t index, bool withMetadata) const override;
    DecodeResult<DecodeCost> decodeCost(std::size_t index) const override;

private:
    // Reads the chunks before the image data and counts the image data; why the file has no image
    // header, or none when it has one.
    std::optional<DecodeError> walkChunks();
    std::vector<std::uint8_t> iccProfile() const;

    std::span<const std::uint8_t> m_data;
    bool m_hasHeader = false;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint8_t m_bitDepth = 0;
    std::uint8_t m_colorType = 0;
    std::uint32_t m_animationFrames = 0; // from acTL before IDAT; 0 for a still image
    bool m_hasTransparency = false; // tRNS before IDAT
    std::uint64_t m_imageDataBytes = 0; // compressed bytes in the IDAT chunks present
    std::span<const std::uint8_t> m_iccp; // chunk data of iCCP, pHYs, eXIf and the XMP iTXt
    std::span<const std::uint8_t> m_phys;
    std::span<const std::uint8_t> m_exif;
    std::span<const std::uint8_t> m_xmp;
};

} // namespace velmora::imageio
