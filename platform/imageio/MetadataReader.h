#pragma once

#include "platform/imageio/Metadata.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

// Turns the raw metadata blocks a decoder finds in a file into the Metadata containers. exiv2 throws
// on bad input: nothing here lets an exception escape, a block it cannot parse is simply skipped.
namespace velmora::imageio::MetadataReader {

// A binary EXIF block starting at its TIFF header ("II*\0" / "MM\0*"), as in a JPEG APP1 segment after
// "Exif\0\0", a PNG eXIf chunk, a HEIF Exif item or a whole TIFF file. A leading "Exif\0\0" is skipped.
// Tags that describe how the file stores its pixels are dropped (see Metadata.h); an XMP packet or
// IPTC block embedded as a TIFF tag moves to `xmp` / `iptc`.
void readExif(Metadata &metadata, std::span<const std::uint8_t> block);

// An XMP packet (UTF-8 or UTF-16/32 with a BOM, as the toolkit accepts). Holds xmpMutex().
void readXmp(Metadata &metadata, std::string_view packet);

// Raw IPTC-IIM datasets.
void readIptc(Metadata &metadata, std::span<const std::uint8_t> block);

// Photoshop image resource blocks (JPEG APP13 after "Photoshop 3.0\0", TIFF tag 34377): the IPTC
// resource in them, if any.
void readPhotoshopIptc(Metadata &metadata, std::span<const std::uint8_t> resources);

// EXIF Orientation (IFD0), as stored; none without the tag.
std::optional<int> orientation(const Exiv2::ExifData &exif);

// Dots per inch (horizontal, vertical) from IFD0 XResolution/YResolution and ResolutionUnit
// (2 inch, the default; 3 centimetre). None without a usable resolution.
std::optional<std::pair<double, double>> resolution(const Exiv2::ExifData &exif);

} // namespace velmora::imageio::MetadataReader
