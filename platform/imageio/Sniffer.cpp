#include "platform/imageio/Sniffer.h"

#include "platform/imageio/ByteOrder.h"
#include "platform/imageio/ImageSource.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora::imageio::Sniffer {

namespace {

bool startsWith(std::span<const std::uint8_t> data, std::string_view magic, std::size_t offset = 0)
{
    return data.size() >= offset + magic.size()
        && std::memcmp(data.data() + offset, magic.data(), magic.size()) == 0;
}

bool isHEVCBrand(std::string_view brand)
{
    static constexpr std::array<std::string_view, 8> brands = {
        "heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"};
    return std::ranges::find(brands, brand) != brands.end();
}

bool isAvifBrand(std::string_view brand)
{
    return brand == "avif" || brand == "avis";
}

bool isHEIFBrand(std::string_view brand)
{
    return brand == "mif1" || brand == "msf1" || brand == "mif2" || brand == "miaf";
}

// An ISO base media file whose ftyp names a still-image brand. The major brand decides when it is
// one we know; otherwise the compatible brands do, HEVC before AVIF before plain HEIF.
std::optional<std::string_view> isoBmffType(std::span<const std::uint8_t> data)
{
    // Box size, "ftyp", major brand and minor version must all be there.
    if (data.size() < 16 || !startsWith(data, "ftyp", 4))
        return std::nullopt;
    const std::uint32_t boxSize = ByteOrder::be32(data.data());
    // An ftyp box holds major brand, minor version and whole compatible brands; keep to what is present.
    if (boxSize < 16 || (boxSize - 16) % 4 != 0)
        return std::nullopt;
    const std::size_t end = std::min<std::size_t>(boxSize, data.size());
    auto brandAt = [&](std::size_t offset) {
        return std::string_view(reinterpret_cast<const char *>(data.data()) + offset, 4);
    };
    const std::string_view major = brandAt(8);
    if (isHEVCBrand(major))
        return "public.heic";
    if (isAvifBrand(major))
        return kTypeAVIF;
    bool hevc = false, avif = false, heif = isHEIFBrand(major);
    for (std::size_t offset = 16; offset + 4 <= end; offset += 4) {
        const std::string_view brand = brandAt(offset);
        hevc = hevc || isHEVCBrand(brand);
        avif = avif || isAvifBrand(brand);
        heif = heif || isHEIFBrand(brand);
    }
    if (hevc)
        return "public.heic";
    if (avif)
        return kTypeAVIF;
    if (heif)
        return "public.heif";
    if (major == "jp2 " || major == "jpx " || major == "jpm ")
        return kTypeJPEG2000;
    return std::nullopt;
}

bool isBmp(std::span<const std::uint8_t> data)
{
    if (!startsWith(data, "BM") || data.size() < 18)
        return false;
    // The DIB header that follows the 14-byte file header has one of a few known sizes.
    static constexpr std::array<std::uint32_t, 7> headerSizes = {12, 40, 52, 56, 64, 108, 124};
    return std::ranges::find(headerSizes, ByteOrder::le32(data.data() + 14)) != headerSizes.end();
}

bool isIco(std::span<const std::uint8_t> data)
{
    // Reserved 0, type 1 (icon), at least one entry whose reserved byte is 0.
    return data.size() >= 22 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0
        && (data[4] | data[5]) != 0 && data[9] == 0;
}

} // namespace

std::optional<std::string_view> typeIdentifier(std::span<const std::uint8_t> data)
{
    if (startsWith(data, "\x89PNG\r\n\x1a\n"))
        return "public.png";
    if (startsWith(data, "\xff\xd8\xff"))
        return "public.jpeg";
    if (startsWith(data, "RIFF") && startsWith(data, "WEBP", 8))
        return "org.webmproject.webp";
    if (startsWith(data, std::string_view("II*\0", 4)) || startsWith(data, std::string_view("MM\0*", 4))
        || startsWith(data, std::string_view("II+\0", 4)) || startsWith(data, std::string_view("MM\0+", 4)))
        return "public.tiff";
    if (auto type = isoBmffType(data))
        return type;
    if (startsWith(data, "GIF87a") || startsWith(data, "GIF89a"))
        return kTypeGIF;
    if (startsWith(data, std::string_view("\0\0\0\x0cjP  \r\n\x87\n", 12))
        || startsWith(data, "\xff\x4f\xff\x51"))
        return kTypeJPEG2000;
    if (startsWith(data, "8BPS") && data.size() >= 6 && data[4] == 0 && (data[5] == 1 || data[5] == 2))
        return kTypePSD;
    if (isBmp(data))
        return kTypeBMP;
    if (isIco(data))
        return kTypeICO;
    return std::nullopt;
}

} // namespace velmora::imageio::Sniffer
