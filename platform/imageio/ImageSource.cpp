#include "platform/imageio/ImageSource.h"

#include "platform/imageio/ImageSourceBase.h"
#include "platform/imageio/Sniffer.h"
#include "platform/imageio/heif/HEIFDecoder.h"
#include "platform/imageio/jpeg/JPEGDecoder.h"
#include "platform/imageio/png/PNGDecoder.h"
#include "platform/imageio/tiff/TIFFDecoder.h"
#include "platform/imageio/webp/WebPDecoder.h"

#include <new>

namespace velmora::imageio {

namespace {

using Make = std::unique_ptr<ImageSource> (*)(std::span<const std::uint8_t>, ImageType, const DecodeLimits &);

// Every type the service recognises: how its bytes begin, and how a source of it is made (none
// for a foreign type, whose source has no images). The first type whose test accepts the bytes is
// theirs; the tests do not overlap.
struct Format
{
    ImageType type;
    bool (*isA)(std::span<const std::uint8_t>);
    Make make;
};

template<typename Decoder>
std::unique_ptr<ImageSource> make(std::span<const std::uint8_t> data, ImageType, const DecodeLimits &limits)
{
    return std::make_unique<Decoder>(data, limits);
}

std::unique_ptr<ImageSource> makeHEIF(
    std::span<const std::uint8_t> data, ImageType type, const DecodeLimits &limits)
{
    return std::make_unique<HEIFDecoder>(data, type, limits);
}

constexpr Format kFormats[] = {
    {ImageType::png, Sniffer::isPNG, make<PNGDecoder>},
    {ImageType::jpeg, Sniffer::isJPEG, make<JPEGDecoder>},
    {ImageType::webp, Sniffer::isWebP, make<WebPDecoder>},
    {ImageType::tiff, Sniffer::isTIFF, make<TIFFDecoder>},
    {ImageType::heic, Sniffer::isHEIC, makeHEIF},
    {ImageType::heif, Sniffer::isHEIF, makeHEIF},
    {ImageType::avif, Sniffer::isAVIF, nullptr},
    {ImageType::gif, Sniffer::isGIF, nullptr},
    {ImageType::jpeg2000, Sniffer::isJPEG2000, nullptr},
    {ImageType::psd, Sniffer::isPSD, nullptr},
    {ImageType::bmp, Sniffer::isBMP, nullptr},
    {ImageType::ico, Sniffer::isICO, nullptr},
};

} // namespace

std::optional<ImageType> ImageSource::typeOf(std::span<const std::uint8_t> data)
{
    for (const Format &format : kFormats) {
        if (format.isA(data))
            return format.type;
    }
    return std::nullopt;
}

std::unique_ptr<ImageSource> ImageSource::create(
    std::span<const std::uint8_t> data, const DecodeLimits &limits)
{
    for (const Format &format : kFormats) {
        if (!format.isA(data))
            continue;
        initializeMetadataSupport();
        try {
            if (!format.make)
                return ImageSourceBase::foreign(format.type);
            return format.make(data, format.type, limits);
        } catch (const std::bad_alloc &) {
            return nullptr; // no memory even for the source itself
        }
    }
    return nullptr;
}

} // namespace velmora::imageio
