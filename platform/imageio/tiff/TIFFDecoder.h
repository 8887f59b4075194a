#pragma once

#include "platform/imageio/ImageSourceBase.h"

#include <span>

namespace velmora::imageio {

// TIFF and BigTIFF through libtiff over memory. Images are the pages of the main directory chain
// (SubIFDs are not pages). 8- and 16-bit grey, RGB and CMYK in strips or tiles, contiguous or
// planar, are read directly; palette, sub-byte, YCbCr, CIELab and other layouts through
// TIFFRGBAImage (8-bit). Associated alpha is reported as premultiplied.
class TIFFDecoder final : public ImageSourceBase
{
public:
    TIFFDecoder(std::span<const std::uint8_t> data, const DecodeLimits &limits);

    std::size_t count() const override { return m_pages; }
    DecodeResult<Image> createImage(std::size_t index) const override;

protected:
    DecodeResult<ImageProperties> readProperties(std::size_t index, bool withMetadata) const override;
    DecodeResult<DecodeCost> decodeCost(std::size_t index) const override;

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pages = 0;
};

} // namespace velmora::imageio
