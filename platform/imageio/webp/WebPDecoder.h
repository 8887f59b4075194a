#pragma once

#include "platform/imageio/ImageSourceBase.h"

#include <span>

namespace velmora::imageio {

// Still and animated WebP through libwebp and its demuxer (frame count, ICCP, EXIF and XMP chunks).
// Animated images decode as composed canvases; thumbnails of still ones use the decoder's scaling.
class WebPDecoder final : public ImageSourceBase
{
public:
    WebPDecoder(std::span<const std::uint8_t> data, const DecodeLimits &limits);

    std::size_t count() const override { return m_frames; }
    DecodeResult<Image> createImage(std::size_t index) const override;

protected:
    DecodeResult<ImageProperties> readProperties(std::size_t index, bool withMetadata) const override;
    DecodeResult<Image> decodeForThumbnail(
        std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const override;
    DecodeResult<DecodeCost> decodeCost(std::size_t index) const override;
    DecodeResult<DecodeCost> decodeForThumbnailCost(
        std::size_t index, std::int64_t minWidth, std::int64_t minHeight) const override;

private:
    struct Size
    {
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    // The size a thumbnail of at least minWidth × minHeight is decoded at.
    Size thumbnailDecodeSize(std::int64_t minWidth, std::int64_t minHeight) const;

    DecodeResult<Image> decodeStill(int scaledWidth, int scaledHeight) const;
    DecodeResult<Image> decodeFrame(std::size_t index) const;
    std::vector<std::uint8_t> chunk(const char *fourcc) const;

    std::span<const std::uint8_t> m_data;
    std::size_t m_frames = 0;
    std::int64_t m_width = 0;
    std::int64_t m_height = 0;
    bool m_hasAlpha = false;
    bool m_animated = false;
    bool m_lossless = false;
};

} // namespace velmora::imageio
