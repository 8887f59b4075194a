#include "platform/imageio/ImageDestination.h"

#include "platform/imageio/HeicEncoder.h"
#include "platform/imageio/JpegEncoder.h"
#include "platform/imageio/PngEncoder.h"
#include "platform/imageio/TiffEncoder.h"

namespace velmora::imageio {

namespace {

using EncodeFunction = std::optional<std::vector<std::uint8_t>> (*)(const Image &, const EncodeProperties &);

std::optional<std::vector<std::uint8_t>> encodePng(const Image &image, const EncodeProperties &properties)
{
    return PngEncoder::encode(image, properties);
}

std::optional<std::vector<std::uint8_t>> encodeJpeg(const Image &image, const EncodeProperties &properties)
{
    return JpegEncoder::encode(image, properties);
}

std::optional<std::vector<std::uint8_t>> encodeHeic(const Image &image, const EncodeProperties &properties)
{
    return HeicEncoder::encode(image, properties);
}

// The image is encoded when it is added, so the destination never holds a copy of its pixels;
// finalize() hands over the bytes.
class EncodingDestination final : public ImageDestination
{
public:
    explicit EncodingDestination(EncodeFunction encode)
        : m_encode(encode)
    { }

    void addImage(const Image &image, const EncodeProperties &properties) override
    {
        if (m_imageCount++ > 0) {
            m_bytes.reset(); // a destination holds one image: a second one spoils it
            return;
        }
        try {
            m_bytes = m_encode(image, properties);
        } catch (...) {
            m_bytes.reset();
        }
        if (m_bytes && m_bytes->empty())
            m_bytes.reset();
    }

    std::optional<std::vector<std::uint8_t>> finalize() override
    {
        if (m_imageCount != 1 || m_finalized)
            return std::nullopt;
        m_finalized = true;
        return std::move(m_bytes);
    }

private:
    EncodeFunction m_encode;
    int m_imageCount = 0;
    bool m_finalized = false;
    std::optional<std::vector<std::uint8_t>> m_bytes;
};

} // namespace

std::unique_ptr<ImageDestination> ImageDestination::create(std::string_view typeIdentifier)
{
    EncodeFunction encode = nullptr;
    if (typeIdentifier == "public.png")
        encode = encodePng;
    else if (typeIdentifier == "public.jpeg")
        encode = encodeJpeg;
    else if (typeIdentifier == "public.heic")
        encode = encodeHeic;
    else if (typeIdentifier == "public.tiff")
        encode = TiffEncoder::encode;
    else
        return nullptr;
    try {
        return std::make_unique<EncodingDestination>(encode);
    } catch (...) {
        return nullptr;
    }
}

} // namespace velmora::imageio
