#pragma once

#include "core/ImageFormat.h"

#include <cstdint>
#include <span>

// Structural completeness checks: does a file's container run through to its end? Used to
// refuse files that are still being written. No pixels are decoded and no byte outside the
// buffer is ever read.
namespace velmora::ImageIntegrity {

using Bytes = std::span<const std::uint8_t>;

bool isComplete(Bytes data, ImageFormat format);

bool pngIsComplete(Bytes data);
bool jpegIsComplete(Bytes data);
bool webpIsComplete(Bytes data);
bool isoMediaIsComplete(Bytes data);
bool tiffIsComplete(Bytes data);

} // namespace velmora::ImageIntegrity
