/*
 * Derives the metadata of a new file from that of its source and turns each kind into bytes.
 * prepared() works on a copy: it filters the EXIF, then corrects values that no longer hold,
 * mostly only where they already exist. The serialisers each take one container and return an
 * empty result for an empty one. mergeIptcIntoXmp has to run before xmpPacket for its values to
 * reach the packet. Functions that work on XMP lock xmpMutex() themselves, so callers must not
 * hold it.
 */
#include "platform/imageio/MetadataWriter.h"

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <numeric>
#include <string_view>

namespace velmora::imageio::MetadataWriter {

namespace {

// IFD0 tags that describe how some file stores its pixels, or that hold data the encoders
// write from their own sources (ICC from the image, IPTC and XMP from their containers).
bool isStorageTag(std::uint16_t tag)
{
    // Compression is listed here although the reader keeps it: it describes the source file, and
    // the new one is coded in its own way.
    switch (tag) {
    case 0x00fe: // NewSubfileType
    case 0x00ff: // SubfileType
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x0102: // BitsPerSample
    case 0x0103: // Compression
    case 0x0106: // PhotometricInterpretation
    case 0x010a: // FillOrder
    case 0x0111: // StripOffsets
    case 0x0115: // SamplesPerPixel
    case 0x0116: // RowsPerStrip
    case 0x0117: // StripByteCounts
    case 0x011c: // PlanarConfiguration
    case 0x013d: // Predictor
    case 0x0140: // ColorMap
    case 0x0142: // TileWidth
    case 0x0143: // TileLength
    case 0x0144: // TileOffsets
    case 0x0145: // TileByteCounts
    case 0x014a: // SubIFDs
    case 0x0152: // ExtraSamples
    case 0x0153: // SampleFormat
    case 0x0201: // JPEGInterchangeFormat
    case 0x0202: // JPEGInterchangeFormatLength
    case 0x0212: // YCbCrSubSampling
    case 0x02bc: // XMLPacket
    case 0x83bb: // IPTCNAA
    case 0x8649: // ImageResources (Photoshop)
    case 0x8773: // InterColorProfile
        return true;
    default:
        return false;
    }
}

bool isCarriedOver(const Exiv2::Exifdatum &datum)
{
    const std::string group = datum.groupName();
    if (group == "Image")
        return !isStorageTag(datum.tag());
    // Thumbnails and sub-images of the source show it as it was, not as it is written now.
    const std::string_view g = group;
    return !(g == "Thumbnail" || g.starts_with("SubImage") || g.starts_with("SubThumb") || g == "Image2"
        || g == "Image3");
}

// Never adds a property, so XMP that said nothing about size or resolution stays that way.
void setIfPresent(Exiv2::XmpData &xmp, const char *key, const std::string &value)
{
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it != xmp.end())
        it->setValue(value);
}

std::string rationalText(const Exiv2::URational &r)
{
    return std::to_string(r.first) + "/" + std::to_string(r.second);
}

} // namespace

Exiv2::URational rational(double value)
{
    // Written as a negation so that NaN is caught too. The upper limit keeps the numerator within
    // 32 bits.
    if (!(value > 0) || value > 4.0e9)
        return {0, 1};
    const double whole = std::round(value);
    if (std::fabs(value - whole) < 1e-6)
        return {std::uint32_t(whole), 1};
    // Below 400000 the scaled value stays under 4.0e9 and fits 32 bits; above it only whole
    // numbers do. 72.5 becomes 725000/10000, which the divisor 5000 reduces to 145/2.
    const std::uint32_t denominator = value < 400000 ? 10000 : 1;
    const auto numerator = std::uint32_t(std::llround(value * denominator));
    const std::uint32_t divisor = std::gcd(numerator, denominator);
    return {numerator / divisor, denominator / divisor};
}

Metadata prepared(
    const Metadata &metadata, std::int32_t width, std::int32_t height, std::optional<double> dpi)
{
    Metadata out;
    for (const auto &datum : metadata.exif) {
        if (isCarriedOver(datum))
            out.exif.add(datum);
    }
    // If no tag survived the filter, a DPI does not create EXIF here; resolutionOnly() covers that
    // case.
    if (!out.exif.empty()) {
        const auto orientation = out.exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // The pixels are stored upright, so keeping the old value would make viewers turn them
        // again.
        if (orientation != out.exif.end())
            *orientation = std::uint16_t(1);
        const auto pixelX = out.exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"));
        if (pixelX != out.exif.end())
            *pixelX = std::uint32_t(width);
        const auto pixelY = out.exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"));
        if (pixelY != out.exif.end())
            *pixelY = std::uint32_t(height);
        if (dpi && *dpi > 0) {
            const Exiv2::URational r = rational(*dpi);
            // Unlike the lookups above, operator[] creates a missing tag. All three are set
            // together because the numbers mean nothing without their unit.
            out.exif["Exif.Image.XResolution"] = r;
            out.exif["Exif.Image.YResolution"] = r;
            out.exif["Exif.Image.ResolutionUnit"] = std::uint16_t(2);
        }
    }

    out.iptc = metadata.iptc;

    if (!metadata.xmp.empty()) {
        std::lock_guard lock(xmpMutex());
        out.xmp = metadata.xmp;
        setIfPresent(out.xmp, "Xmp.tiff.Orientation", "1");
        setIfPresent(out.xmp, "Xmp.tiff.ImageWidth", std::to_string(width));
        setIfPresent(out.xmp, "Xmp.tiff.ImageLength", std::to_string(height));
        setIfPresent(out.xmp, "Xmp.exif.PixelXDimension", std::to_string(width));
        setIfPresent(out.xmp, "Xmp.exif.PixelYDimension", std::to_string(height));
        if (dpi && *dpi > 0) {
            const std::string r = rationalText(rational(*dpi));
            setIfPresent(out.xmp, "Xmp.tiff.XResolution", r);
            setIfPresent(out.xmp, "Xmp.tiff.YResolution", r);
            setIfPresent(out.xmp, "Xmp.tiff.ResolutionUnit", "2");
        }
    }
    return out;
}

// Does not check the DPI: a value that rational() rejects is written as 0/1.
Exiv2::ExifData resolutionOnly(double dpi)
{
    Exiv2::ExifData exif;
    const Exiv2::URational r = rational(dpi);
    exif["Exif.Image.XResolution"] = r;
    exif["Exif.Image.YResolution"] = r;
    exif["Exif.Image.ResolutionUnit"] = std::uint16_t(2);
    return exif;
}

std::vector<std::uint8_t> exifBlock(const Exiv2::ExifData &exif)
{
    if (exif.empty())
        return {};
    Exiv2::Blob blob;
    // The null block means there is no earlier EXIF to update, so a complete new one is encoded.
    Exiv2::ExifParser::encode(blob, nullptr, 0, Exiv2::littleEndian, exif);
    return blob;
}

std::string xmpPacket(const Exiv2::XmpData &xmp)
{
    if (xmp.empty())
        return {};
    std::string packet;
    {
        std::lock_guard lock(xmpMutex());
        if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) != 0)
            return {};
    }
    // The toolkit pads the packet with about 2 KB of blanks for editing in place; a file written
    // to be small keeps the packet wrapper but not the blanks.
    const auto trailer = packet.rfind("<?xpacket end=");
    // Everything blank before the trailer shrinks to one newline. A packet without a trailer is
    // returned unchanged.
    if (trailer != std::string::npos) {
        auto start = trailer;
        while (start > 0 && std::string_view(" \t\r\n").find(packet[start - 1]) != std::string_view::npos)
            --start;
        packet.replace(start, trailer - start, "\n");
    }
    return packet;
}

std::vector<std::uint8_t> iptcResourceBlock(const Exiv2::IptcData &iptc)
{
    if (iptc.empty())
        return {};
    // Passing no existing resources yields a block that holds the IPTC resource alone.
    const Exiv2::DataBuf block = Exiv2::Photoshop::setIptcIrb(nullptr, 0, iptc);
    if (block.size_ <= 0)
        return {};
    // Copies the bytes, because the DataBuf frees its memory on return.
    return {block.pData_, block.pData_ + block.size_};
}

void mergeIptcIntoXmp(const Exiv2::IptcData &iptc, Exiv2::XmpData &xmp)
{
    if (iptc.empty())
        return;
    std::lock_guard lock(xmpMutex());
    // Converting into a separate container first allows a check per key, so an existing dc:subject
    // is neither replaced by nor mixed with the IPTC keywords.
    Exiv2::XmpData converted;
    Exiv2::copyIptcToXmp(iptc, converted);
    for (const auto &datum : converted) {
        if (xmp.findKey(Exiv2::XmpKey(datum.key())) == xmp.end())
            xmp.add(datum);
    }
}

} // namespace velmora::imageio::MetadataWriter
