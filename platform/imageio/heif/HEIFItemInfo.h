#pragma once

#include <cstdint>
#include <span>

// What libheif 1.15 does not tell about an image item, read from the file's boxes (ISO/IEC
// 23008-12): whether its pixels are one coded HEVC picture shown as coded.
namespace velmora::imageio::HEIFItemInfo {

// True when item `itemID` of the HEIF file is an 'hvc1' item (one coded picture, not a grid or
// a derived image) with none of the transformative properties (rotation 'irot', mirroring
// 'imir', clean aperture 'clap'). False for anything else, including boxes that do not parse.
bool isUntransformedHEVC(std::span<const std::uint8_t> file, std::uint32_t itemID);

} // namespace velmora::imageio::HEIFItemInfo
