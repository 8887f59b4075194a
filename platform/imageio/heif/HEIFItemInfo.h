#pragma once

#include <cstdint>
#include <optional>
#include <span>

// What libheif 1.15 does not tell about a file's items, read from its boxes (ISO/IEC 23008-12)
// without libheif: how many there are, and whether an image item's pixels are one coded HEVC
// picture shown as coded. Every read stays within the bytes.
namespace velmora::imageio::HEIFItemInfo {

// The item count the file's top-level meta box declares (its iinf), and whether the box is large
// enough to hold that many item entries at all: a count that cannot fit counts no real items.
struct ItemCount
{
    std::uint64_t declared = 0;
    bool fits = false;
};

// None when there is no such box or it does not parse.
std::optional<ItemCount> itemCount(std::span<const std::uint8_t> file);

// True when item `itemID` of the HEIF file is an 'hvc1' item (one coded picture, not a grid or
// a derived image) with none of the transformative properties (rotation 'irot', mirroring
// 'imir', clean aperture 'clap'). False for anything else, including boxes that do not parse.
bool isUntransformedHEVC(std::span<const std::uint8_t> file, std::uint32_t itemID);

} // namespace velmora::imageio::HEIFItemInfo
