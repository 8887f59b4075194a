#pragma once

#include "platform/imageio/Metadata.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Turns the metadata handed to an encoder into what a new file may carry, and serialises the
// parts for formats whose encoders embed them by hand.
namespace velmora::imageio::MetadataWriter {

// A copy of the metadata fit for an image of the given size that is stored upright:
// - EXIF tags that describe another file's pixel storage (strips, tiles, sample layout,
//   compression, embedded thumbnails, sub-images, its ICC/IPTC/XMP tags) are left out;
// - every orientation (EXIF Orientation, XMP tiff:Orientation) present becomes 1;
// - EXIF/XMP pixel dimensions present become the new size;
// - when a DPI > 0 is given and EXIF is written, its resolution tags carry that DPI (inches).
Metadata prepared(
    const Metadata &metadata, std::int32_t width, std::int32_t height, std::optional<double> dpi);

// EXIF holding only the resolution tags for the DPI, for formats whose only home for a DPI is EXIF.
Exiv2::ExifData resolutionOnly(double dpi);

// The EXIF block starting with the TIFF header (no "Exif\0\0" prefix), little-endian; empty when
// there is nothing to write. Larger blocks than a JPEG segment holds lose their biggest tags first.
std::vector<std::uint8_t> exifBlock(const Exiv2::ExifData &exif);

// The serialised XMP packet (compact, without padding); empty when there is nothing to write or
// the toolkit fails. Holds xmpMutex().
std::string xmpPacket(const Exiv2::XmpData &xmp);

// The IPTC datasets as a Photoshop image resource block (8BIM 0x0404), without the
// "Photoshop 3.0\0" signature; empty when there is nothing to write.
std::vector<std::uint8_t> iptcResourceBlock(const Exiv2::IptcData &iptc);

// Adds the IPTC values to the XMP under their standard XMP names, for formats without an IPTC
// home. Properties the XMP already has keep their values. Holds xmpMutex().
void mergeIptcIntoXmp(const Exiv2::IptcData &iptc, Exiv2::XmpData &xmp);

// A DPI as an EXIF rational (exact for whole and most decimal values).
Exiv2::URational rational(double value);

} // namespace velmora::imageio::MetadataWriter
