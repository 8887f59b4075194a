#include "platform/imageio/ImageDestination.h"

#include "platform/imageio/HeicEncoder.h"
#include "platform/imageio/JpegEncoder.h"
#include "platform/imageio/PngEncoder.h"
#include "platform/imageio/TiffEncoder.h"

namespace velmora::imageio {

namespace {

using EncodeFunction = std::optional<std::vector<std::uint8_t>> (*)(const Image &, const EncodeProperties &);
using EncodePlanarFunction = std::optional<std::vector<std::uint8_t>> (*)(
    const PlanarImage &, const EncodeProperties &);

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

std::optional<std::vector<std::uint8_t>> encodeHeicPlanes(
    const PlanarImage &image, const EncodeProperties &properties)
{
    return HeicEncoder::encode(image, properties);
}

// The image is encoded when it is added, so the destination never holds a copy of its pixels;
// finalize() hands over the bytes.
class EncodingDestination final : public ImageDestination
{
public:
    EncodingDestination(EncodeFunction encode, EncodePlanarFunction encodePlanar)
        : m_encode(encode)
        , m_encodePlanar(encodePlanar)
    { }

    void addImage(const Image &image, const EncodeProperties &properties) override
    {
        add([&] { return m_encode(image, properties); });
    }

    void addImage(const PlanarImage &image, const EncodeProperties &properties) override
    {
        add([&] {
            return m_encodePlanar ? m_encodePlanar(image, properties)
                                  : std::optional<std::vector<std::uint8_t>>();
        });
    }

    std::optional<std::vector<std::uint8_t>> finalize() override
    {
        if (m_imageCount != 1 || m_finalized)
            return std::nullopt;
        m_finalized = true;
        return std::move(m_bytes);
    }

private:
    template<typename Encode>
    void add(Encode encode)
    {
        if (m_imageCount++ > 0) {
            m_bytes.reset(); // a destination holds one image: a second one spoils it
            return;
        }
        try {
            m_bytes = encode();
        } catch (...) {
            m_bytes.reset();
        }
        if (m_bytes && m_bytes->empty())
            m_bytes.reset();
    }

    EncodeFunction m_encode;
    EncodePlanarFunction m_encodePlanar;
    int m_imageCount = 0;
    bool m_finalized = false;
    std::optional<std::vector<std::uint8_t>> m_bytes;
};

} // namespace

std::unique_ptr<ImageDestination> ImageDestination::create(std::string_view typeIdentifier)
{
    EncodeFunction encode = nullptr;
    EncodePlanarFunction encodePlanar = nullptr;
    if (typeIdentifier == "public.png") {
        encode = encodePng;
    } else if (typeIdentifier == "public.jpeg") {
        encode = encodeJpeg;
    } else if (typeIdentifier == "public.heic") {
        encode = encodeHeic;
        encodePlanar = encodeHeicPlanes;
    } else if (typeIdentifier == "public.tiff") {
        encode = TiffEncoder::encode;
    } else {
        return nullptr;
    }
    try {
        return std::make_unique<EncodingDestination>(encode, encodePlanar);
    } catch (...) {
        return nullptr;
    }
}

} // namespace velmora::imageio
