#include "platform/imageio/ImageType.h"

namespace velmora::imageio {

std::string_view typeIdentifier(ImageType type)
{
    switch (type) {
    case ImageType::png:
        return "public.png";
    case ImageType::jpeg:
        return "public.jpeg";
    case ImageType::webp:
        return "org.webmproject.webp";
    case ImageType::heic:
        return "public.heic";
    case ImageType::heif:
        return "public.heif";
    case ImageType::tiff:
        return "public.tiff";
    case ImageType::gif:
        return "com.compuserve.gif";
    case ImageType::bmp:
        return "com.microsoft.bmp";
    case ImageType::avif:
        return "public.avif";
    case ImageType::jpeg2000:
        return "public.jpeg-2000";
    case ImageType::ico:
        return "com.microsoft.ico";
    case ImageType::psd:
        return "com.adobe.photoshop-image";
    }
    return {};
}

} // namespace velmora::imageio
