/*
 * Decodes raw EXIF, XMP, IPTC and Photoshop resource blocks into a Metadata, and reads the
 * orientation and resolution out of decoded EXIF. The EXIF path feeds the others: packets embedded
 * as TIFF tags go to the XMP and IPTC readers, then tags about pixel storage are removed. XMP and
 * IPTC are decoded into a local container that is moved over only on success, so a bad block
 * leaves earlier values alone. Embedded packets count only while their container is empty, so a
 * dedicated block wins whether it is read before or after the EXIF.
 */
#include "platform/imageio/MetadataReader.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace velmora::imageio::MetadataReader {

namespace {

// IFD0 tags that only say how a file lays out, codes or embeds its pixels. Compression and
// Orientation stay: the engine decides about them.
constexpr std::uint16_t kPixelLayoutTags[] = {
    0x00fe, 0x00ff, 0x0100, 0x0101, 0x0102, 0x0106, 0x0107, 0x0108, 0x0109, 0x010a, 0x0111, 0x0115, 0x0116,
    0x0117, 0x0118, 0x0119, 0x011c, 0x0120, 0x0121, 0x0122, 0x0123, 0x0124, 0x0125, 0x013d, 0x0140, 0x0141,
    0x0142, 0x0143, 0x0144, 0x0145, 0x014a, 0x014c, 0x014d, 0x014e, 0x0150, 0x0152, 0x0153, 0x0154, 0x0155,
    0x0156, 0x015b, 0x0200, 0x0201, 0x0202, 0x0203, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0211, 0x0212,
    0x0213, 0x0214,
    0x8773, // InterColorProfile: the ICC profile travels as the image's colour space
    0x935c, // ImageSourceData: Photoshop's layered copy of the pixels
};
constexpr std::uint16_t kTagXmlPacket = 0x02bc;
constexpr std::uint16_t kTagIptc = 0x83bb;
constexpr std::uint16_t kTagPhotoshopResources = 0x8649;

// The literals contain a NUL, hence memcmp with a length. Eight bytes are the byte order mark, the
// number 42 and the offset of the first IFD.
bool isTIFFHeader(std::span<const std::uint8_t> block)
{
    return block.size() >= 8
        && (std::memcmp(block.data(), "II*\0", 4) == 0 || std::memcmp(block.data(), "MM\0*", 4) == 0);
}

// IFD1 (the embedded thumbnail), further IFDs of a TIFF and SubIFDs describe other images.
bool isOtherImageGroup(const std::string &group)
{
    // Plain "Image" is IFD0, the main image, and has to survive the prefix test that catches
    // "Image2" and its like.
    return group == "Thumbnail" || group.starts_with("SubImage") || group.starts_with("SubThumb")
        || (group.starts_with("Image") && group != "Image");
}

std::vector<std::uint8_t> bytesOf(const Exiv2::Exifdatum &datum)
{
    std::vector<std::uint8_t> bytes(datum.size());
    if (!bytes.empty())
        datum.copy(bytes.data(), Exiv2::invalidByteOrder);
    return bytes;
}

// Takes the three packet tags out of IFD0 even when their container is already filled or the
// packet fails to parse. If both IPTC carriers are present, the first in tag order that yields
// datasets wins.
void moveEmbeddedBlocks(Metadata &metadata)
{
    Exiv2::ExifData &exif = metadata.exif;
    for (auto it = exif.begin(); it != exif.end();) {
        if (it->groupName() != "Image") {
            ++it;
            continue;
        }
        const std::uint16_t tag = it->tag();
        if (tag == kTagXmlPacket) {
            if (metadata.xmp.empty()) {
                const std::vector<std::uint8_t> packet = bytesOf(*it);
                readXmp(
                    metadata, std::string_view(reinterpret_cast<const char *>(packet.data()), packet.size()));
            }
        } else if (tag == kTagIptc) {
            if (metadata.iptc.empty())
                readIptc(metadata, bytesOf(*it));
        } else if (tag == kTagPhotoshopResources) {
            if (metadata.iptc.empty())
                readPhotoshopIptc(metadata, bytesOf(*it));
        } else {
            ++it;
            continue;
        }
        it = exif.erase(it);
    }
}

// The tag list applies to IFD0 alone, because a tag number has its meaning only within its group.
void dropPixelLayoutTags(Exiv2::ExifData &exif)
{
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string group = it->groupName();
        const bool drop = isOtherImageGroup(group)
            || (group == "Image"
                && std::ranges::find(kPixelLayoutTags, it->tag()) != std::end(kPixelLayoutTags));
        it = drop ? exif.erase(it) : std::next(it);
    }
}

// Requiring both parts to be positive also rules out division by zero: 72/0 gives none. exiv2 may
// throw here; resolution() catches it.
std::optional<double> positiveRational(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 1)
        return std::nullopt;
    const Exiv2::Rational r = it->toRational(0);
    if (r.first <= 0 || r.second <= 0)
        return std::nullopt;
    return double(r.first) / double(r.second);
}

} // namespace

void readExif(Metadata &metadata, std::span<const std::uint8_t> block)
{
    if (block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0)
        block = block.subspan(6);
    // exiv2 takes the size as 32 bits, so a larger block is refused instead of being cut short by
    // the cast.
    if (!isTIFFHeader(block) || block.size() > std::numeric_limits<std::uint32_t>::max())
        return;
    initializeMetadataSupport();
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, block.data(), std::uint32_t(block.size()));
        metadata.exif = std::move(exif);
        moveEmbeddedBlocks(metadata);
        dropPixelLayoutTags(metadata.exif);
    } catch (...) {
        // A throw in the clean-up steps also ends here: no EXIF is better than a container with
        // only some storage tags removed.
        metadata.exif.clear();
    }
}

void readXmp(Metadata &metadata, std::string_view packet)
{
    // Writers pad packets with NULs and spaces; the toolkit wants the text alone.
    while (!packet.empty() && packet.back() == '\0')
        packet.remove_suffix(1);
    if (packet.empty())
        return;
    initializeMetadataSupport();
    // The mutex is not recursive, and readExif gets here through moveEmbeddedBlocks, so callers of
    // either function must not hold it.
    std::lock_guard lock(xmpMutex());
    try {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, std::string(packet)) == 0)
            metadata.xmp = std::move(xmp);
    } catch (...) { }
}

void readIptc(Metadata &metadata, std::span<const std::uint8_t> block)
{
    if (block.empty() || block.size() > std::numeric_limits<std::uint32_t>::max())
        return;
    initializeMetadataSupport();
    try {
        Exiv2::IptcData iptc;
        if (Exiv2::IptcParser::decode(iptc, block.data(), std::uint32_t(block.size())) == 0)
            metadata.iptc = std::move(iptc);
    } catch (...) { }
}

void readPhotoshopIptc(Metadata &metadata, std::span<const std::uint8_t> resources)
{
    if (resources.size() > std::size_t(std::numeric_limits<long>::max()))
        return;
    initializeMetadataSupport();
    std::vector<std::uint8_t> iptc;
    try {
        // Photoshop may split the IPTC resource; its parts are concatenated as one block.
        const Exiv2::byte *cursor = resources.data();
        const Exiv2::byte *end = resources.data() + resources.size();
        const Exiv2::byte *record = nullptr;
        std::uint32_t sizeHeader = 0, sizeData = 0;
        while (cursor < end
            && Exiv2::Photoshop::locateIptcIrb(cursor, long(end - cursor), &record, &sizeHeader, &sizeData)
                == 0) {
            // The header is checked first, so the subtraction in the second test cannot wrap
            // around.
            if (record + sizeHeader > end || sizeData > std::size_t(end - record - sizeHeader))
                break;
            iptc.insert(iptc.end(), record + sizeHeader, record + sizeHeader + sizeData);
            // Resource data is padded to an even length: a 12-byte header with 25 bytes of data
            // advances by 12 + 25 + 1 = 38.
            const std::size_t advance = std::size_t(sizeHeader) + sizeData + (sizeData & 1);
            // Zero would loop forever. A last resource that lacks its padding byte also stops
            // here, after its data has been kept.
            if (advance == 0 || advance > std::size_t(end - record))
                break;
            cursor = record + advance;
        }
    } catch (...) {
        return;
    }
    // Parsing waits until all parts are joined, since a dataset may run across two of them. With
    // no IPTC resource the block is empty and readIptc returns at once.
    readIptc(metadata, iptc);
}

std::optional<int> orientation(const Exiv2::ExifData &exif)
{
    try {
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it == exif.end() || it->count() < 1)
            return std::nullopt;
        const long value = it->toLong(0);
        // Only guards the narrowing to int. Values outside 1 to 8 are returned as stored.
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(value);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::pair<double, double>> resolution(const Exiv2::ExifData &exif)
{
    try {
        const auto x = positiveRational(exif, "Exif.Image.XResolution");
        if (!x)
            return std::nullopt;
        // A missing or unusable vertical value falls back to the horizontal one, which means
        // square pixels.
        const double y = positiveRational(exif, "Exif.Image.YResolution").value_or(*x);
        long unit = 2;
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        if (it != exif.end() && it->count() >= 1)
            unit = it->toLong(0);
        if (unit == 2)
            return std::pair(*x, y);
        // Dots per centimetre become dots per inch: 100 per cm is 254 DPI.
        if (unit == 3)
            return std::pair(*x * 2.54, y * 2.54);
        // Any other unit, such as 1 (no absolute unit), gives only an aspect ratio and no DPI.
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace velmora::imageio::MetadataReader
