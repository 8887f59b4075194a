#pragma once

#include "platform/imageio/ImageSourceBase.h"

#include <memory>
#include <span>

struct heif_context;

namespace velmora::imageio {

// HEIF and HEIC through libheif. Images are its top-level images, the primary one first. libheif
// applies the file's rotation and mirroring (irot/imir) while decoding, so every image is upright:
// orientation 1, upright size, and no Orientation tag in its EXIF.
class HEIFDecoder final : public ImageSourceBase
{
public:
    HEIFDecoder(std::span<const std::uint8_t> data, ImageType type, const DecodeLimits &limits);
    ~HEIFDecoder() override;

    std::size_t count() const override { return m_ids.size(); }
    DecodeResult<Image> createImage(std::size_t index) const override;
    DecodeResult<std::variant<PlanarImage, Image>> createImageForReencoding(std::size_t index) const override;

protected:
    DecodeResult<ImageProperties> readProperties(std::size_t index, bool withMetadata) const override;
    DecodeResult<DecodeCost> decodeCost(std::size_t index) const override;

private:
    struct ContextDeleter
    {
        void operator()(heif_context *context) const;
    };

    std::unique_ptr<heif_context, ContextDeleter> m_context;
    std::span<const std::uint8_t> m_data; // the file, for what libheif does not tell
    std::vector<std::uint32_t> m_ids; // top-level image item ids
};

} // namespace velmora::imageio
