#pragma once

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <mutex>

namespace velmora::imageio {

// The descriptive metadata of one image.
//
// `exif` holds the EXIF and GPS tags and the descriptive TIFF (IFD0) tags such as Make, Model,
// DateTime, Artist, Copyright, Orientation, Resolution and, for TIFF files, Compression.
// Tags that only describe how the file itself stores its pixels (strip and tile layout,
// bits per sample, photometric interpretation, sub-IFDs, embedded thumbnails, the ICC profile
// tag) are never part of it, so the container can be written into another file as it is.
struct Metadata
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;

    bool empty() const { return exif.empty() && iptc.empty() && xmp.empty(); }
};

// exiv2's XMP toolkit is not thread-safe: every parse or serialisation of XMP holds this lock.
// initializeMetadataSupport() must run once before any thread touches metadata.
void initializeMetadataSupport();
std::mutex &xmpMutex();

} // namespace velmora::imageio
