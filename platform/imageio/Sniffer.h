#pragma once

#include <cstdint>
#include <span>

// Recognising image formats from their first bytes: one test per ImageType, for the table that
// ImageSource::create walks. Every test reads only what the bytes hold.
namespace velmora::imageio::Sniffer {

using Bytes = std::span<const std::uint8_t>;

bool isPNG(Bytes data);
bool isJPEG(Bytes data);
bool isWebP(Bytes data);
bool isTIFF(Bytes data); // classic TIFF and BigTIFF, either byte order

// ISO base media files whose ftyp names a still-image brand. The major brand decides when it is
// one of these; otherwise the compatible brands do, HEVC before AVIF before plain HEIF.
bool isHEIC(Bytes data); // HEVC brands
bool isHEIF(Bytes data); // HEIF brands without HEVC or AVIF
bool isAVIF(Bytes data);

bool isGIF(Bytes data);
bool isJPEG2000(Bytes data); // the JP2 signature box, a bare codestream, or a JPEG 2000 ftyp
bool isPSD(Bytes data);
bool isBMP(Bytes data);
bool isICO(Bytes data);

} // namespace velmora::imageio::Sniffer
