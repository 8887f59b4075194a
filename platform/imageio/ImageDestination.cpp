/*
 * Gives callers one interface for writing PNG, JPEG, HEIC or TIFF into memory. create picks the
 * encode functions for the type and hands them to an EncodingDestination, whose addImage overloads
 * encode at once through add. The call order is create, one addImage, then one finalize; a failed,
 * empty or repeated image shows up only as missing bytes from finalize.
 */
#include "platform/imageio/ImageDestination.h"

#include "platform/imageio/heif/HEICEncoder.h"
#include "platform/imageio/jpeg/JPEGEncoder.h"
#include "platform/imageio/png/PNGEncoder.h"
#include "platform/imageio/tiff/TIFFEncoder.h"

#include <new>

namespace velmora::imageio {

namespace {

using EncodeFunction = std::optional<std::vector<std::uint8_t>> (*)(const Image &, const EncodeProperties &);
using EncodePlanarFunction = std::optional<std::vector<std::uint8_t>> (*)(
    const PlanarImage &, const EncodeProperties &);

std::optional<std::vector<std::uint8_t>> encodePNG(const Image &image, const EncodeProperties &properties)
{
    return PNGEncoder::encode(image, properties);
}

std::optional<std::vector<std::uint8_t>> encodeJPEG(const Image &image, const EncodeProperties &properties)
{
    return JPEGEncoder::encode(image, properties);
}

std::optional<std::vector<std::uint8_t>> encodeHEIC(const Image &image, const EncodeProperties &properties)
{
    return HEICEncoder::encode(image, properties);
}

std::optional<std::vector<std::uint8_t>> encodeHEICPlanes(
    const PlanarImage &image, const EncodeProperties &properties)
{
    return HEICEncoder::encode(image, properties);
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
        // The lambda runs before add returns, so capturing the arguments by reference is enough.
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
        // A moved-from optional still holds a value, so without this flag a second call would
        // return a vector stripped of its bytes as if it were a file.
        m_finalized = true;
        return std::move(m_bytes);
    }

private:
    template<typename Encode>
    void add(Encode encode)
    {
        // The count goes up before encoding, so a first image that fails still uses up the slot
        // and a later one cannot replace it.
        if (m_imageCount++ > 0) {
            m_bytes.reset(); // a destination holds one image: a second one spoils it
            return;
        }
        // addImage returns nothing, so an exception from the encoder becomes missing bytes for
        // finalize to report.
        try {
            m_bytes = encode();
        } catch (...) {
            m_bytes.reset();
        }
        // An encoder that succeeds with zero bytes counts as failed.
        if (m_bytes && m_bytes->empty())
            m_bytes.reset();
    }

    EncodeFunction m_encode;
    // Null for every type but HEIC; addImage then stores no bytes for a planar image.
    EncodePlanarFunction m_encodePlanar;
    int m_imageCount = 0;
    bool m_finalized = false;
    std::optional<std::vector<std::uint8_t>> m_bytes;
};

} // namespace

std::unique_ptr<ImageDestination> ImageDestination::create(ImageType type)
{
    EncodeFunction encode = nullptr;
    EncodePlanarFunction encodePlanar = nullptr;
    switch (type) {
    case ImageType::png:
        encode = encodePNG;
        break;
    case ImageType::jpeg:
        encode = encodeJPEG;
        break;
    case ImageType::heic:
        encode = encodeHEIC;
        encodePlanar = encodeHEICPlanes;
        break;
    case ImageType::tiff:
        encode = TIFFEncoder::encode;
        break;
    default:
        return nullptr;
    }
    try {
        return std::make_unique<EncodingDestination>(encode, encodePlanar);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

} // namespace velmora::imageio
