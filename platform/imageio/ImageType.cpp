/*
 * Maps each ImageType to its identifier by using the enumerator's value as an index into a table.
 */
#include "platform/imageio/ImageType.h"

#include <iterator>

namespace velmora::imageio {

namespace {

// In the order of the enumeration.
constexpr std::string_view kTypeIdentifiers[] = {
    "public.png",
    "public.jpeg",
    "org.webmproject.webp",
    "public.heic",
    "public.heif",
    "public.tiff",
    "com.compuserve.gif",
    "com.microsoft.bmp",
    "public.avif",
    "public.jpeg-2000",
    "com.microsoft.ico",
    "com.adobe.photoshop-image",
};
// Catches a missing entry but not a swapped one, and relies on psd being the last enumerator.
static_assert(std::size(kTypeIdentifiers) == std::size_t(ImageType::psd) + 1);

} // namespace

std::string_view typeIdentifier(ImageType type)
{
    return kTypeIdentifiers[std::size_t(type)];
}

} // namespace velmora::imageio
