#pragma once

#include <cstdint>
#include <string_view>

namespace velmora::imageio {

// The image formats the service recognises from content: the five it reads (HEIF images whose
// brands name HEVC are heic, other HEIF files heif) and foreign ones it only names, so that a
// caller can tell an image it does not handle from bytes that are no image.
enum class ImageType : std::uint8_t {
    png,
    jpeg,
    webp,
    heic,
    heif,
    tiff,
    gif,
    bmp,
    avif,
    jpeg2000,
    ico,
    psd,
};

// The uniform type identifier of the type: "public.png", "public.jpeg", "org.webmproject.webp",
// "public.heic", "public.heif", "public.tiff", "com.compuserve.gif", "com.microsoft.bmp",
// "public.avif", "public.jpeg-2000", "com.microsoft.ico", "com.adobe.photoshop-image".
std::string_view typeIdentifier(ImageType type);

} // namespace velmora::imageio
