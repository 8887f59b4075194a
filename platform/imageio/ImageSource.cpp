#include "platform/imageio/ImageSource.h"

#include "platform/imageio/heif/HEIFDecoder.h"
#include "platform/imageio/ImageSourceBase.h"
#include "platform/imageio/jpeg/JPEGDecoder.h"
#include "platform/imageio/png/PNGDecoder.h"
#include "platform/imageio/Sniffer.h"
#include "platform/imageio/tiff/TIFFDecoder.h"
#include "platform/imageio/webp/WebPDecoder.h"

namespace velmora::imageio {

std::unique_ptr<ImageSource> ImageSource::create(
    std::span<const std::uint8_t> data, const DecodeLimits &limits)
{
    const std::optional<std::string_view> type = Sniffer::typeIdentifier(data);
    if (!type)
        return nullptr;
    initializeMetadataSupport();
    try {
        if (*type == "public.png")
            return std::make_unique<PNGDecoder>(data, limits);
        if (*type == "public.jpeg")
            return std::make_unique<JPEGDecoder>(data, limits);
        if (*type == "org.webmproject.webp")
            return std::make_unique<WebPDecoder>(data, limits);
        if (*type == "public.heic" || *type == "public.heif")
            return std::make_unique<HEIFDecoder>(data, *type, limits);
        if (*type == "public.tiff")
            return std::make_unique<TIFFDecoder>(data, limits);
        return std::make_unique<ImageSourceBase>(*type);
    } catch (...) {
        return nullptr; // out of memory while reading the structure
    }
}

} // namespace velmora::imageio
