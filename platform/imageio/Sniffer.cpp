#include "platform/imageio/Sniffer.h"

#include "platform/imageio/ByteOrder.h"
#include "platform/imageio/ImageType.h"
#include "platform/imageio/png/PNGChunks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace velmora::imageio::Sniffer {

namespace {

bool startsWith(Bytes data, std::string_view magic, std::size_t offset = 0)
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

// The type an ISO base media file's ftyp names: a still-image brand (the major brand decides when
// it is one we know; otherwise the compatible brands do, HEVC before AVIF before plain HEIF), or a
// JPEG 2000 major brand.
std::optional<ImageType> isoMediaType(Bytes data)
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
        return ImageType::heic;
    if (isAvifBrand(major))
        return ImageType::avif;
    bool hevc = false, avif = false, heif = isHEIFBrand(major);
    for (std::size_t offset = 16; offset + 4 <= end; offset += 4) {
        const std::string_view brand = brandAt(offset);
        hevc = hevc || isHEVCBrand(brand);
        avif = avif || isAvifBrand(brand);
        heif = heif || isHEIFBrand(brand);
    }
    if (hevc)
        return ImageType::heic;
    if (avif)
        return ImageType::avif;
    if (heif)
        return ImageType::heif;
    if (major == "jp2 " || major == "jpx " || major == "jpm ")
        return ImageType::jpeg2000;
    return std::nullopt;
}

} // namespace

bool isPNG(Bytes data)
{
    return data.size() >= PNGChunks::kSignature.size()
        && std::equal(PNGChunks::kSignature.begin(), PNGChunks::kSignature.end(), data.begin());
}

bool isJPEG(Bytes data)
{
    return startsWith(data, "\xff\xd8\xff");
}

bool isWebP(Bytes data)
{
    return startsWith(data, "RIFF") && startsWith(data, "WEBP", 8);
}

bool isTIFF(Bytes data)
{
    return startsWith(data, std::string_view("II*\0", 4)) || startsWith(data, std::string_view("MM\0*", 4))
        || startsWith(data, std::string_view("II+\0", 4)) || startsWith(data, std::string_view("MM\0+", 4));
}

bool isHEIC(Bytes data)
{
    return isoMediaType(data) == ImageType::heic;
}

bool isHEIF(Bytes data)
{
    return isoMediaType(data) == ImageType::heif;
}

bool isAVIF(Bytes data)
{
    return isoMediaType(data) == ImageType::avif;
}

bool isGIF(Bytes data)
{
    return startsWith(data, "GIF87a") || startsWith(data, "GIF89a");
}

bool isJPEG2000(Bytes data)
{
    return startsWith(data, std::string_view("\0\0\0\x0cjP  \r\n\x87\n", 12))
        || startsWith(data, "\xff\x4f\xff\x51") || isoMediaType(data) == ImageType::jpeg2000;
}

bool isPSD(Bytes data)
{
    return startsWith(data, "8BPS") && data.size() >= 6 && data[4] == 0 && (data[5] == 1 || data[5] == 2);
}

bool isBMP(Bytes data)
{
    if (!startsWith(data, "BM") || data.size() < 18)
        return false;
    // The DIB header that follows the 14-byte file header has one of a few known sizes.
    static constexpr std::array<std::uint32_t, 7> headerSizes = {12, 40, 52, 56, 64, 108, 124};
    return std::ranges::find(headerSizes, ByteOrder::le32(data.data() + 14)) != headerSizes.end();
}

bool isICO(Bytes data)
{
    // Reserved 0, type 1 (icon), at least one entry whose reserved byte is 0.
    return data.size() >= 22 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0
        && (data[4] | data[5]) != 0 && data[9] == 0;
}

} // namespace velmora::imageio::Sniffer
