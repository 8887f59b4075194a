#include "platform/imageio/ImageSource.h"

#include "platform/imageio/HeifDecoder.h"
#include "platform/imageio/ImageSourceBase.h"
#include "platform/imageio/JpegDecoder.h"
#include "platform/imageio/PngDecoder.h"
#include "platform/imageio/Sniffer.h"
#include "platform/imageio/TiffDecoder.h"
#include "platform/imageio/WebPDecoder.h"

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
            return std::make_unique<PngDecoder>(data, limits);
        if (*type == "public.jpeg")
            return std::make_unique<JpegDecoder>(data, limits);
        if (*type == "org.webmproject.webp")
            return std::make_unique<WebPDecoder>(data, limits);
        if (*type == "public.heic" || *type == "public.heif")
            return std::make_unique<HeifDecoder>(data, *type, limits);
        if (*type == "public.tiff")
            return std::make_unique<TiffDecoder>(data, limits);
        return std::make_unique<ImageSourceBase>(*type);
    } catch (...) {
        return nullptr; // out of memory while reading the structure
    }
}

} // namespace velmora::imageio
