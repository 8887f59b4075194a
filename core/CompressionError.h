#pragma once

#include <cstdint>
#include <functional>

namespace velmora {

// Why a compression produced no result.
enum class CompressionError : std::uint8_t {
    unreadable,        // unreadable, undecodable, incomplete, or no usable size
    unsupportedFormat, // an image, but none of the five formats
    multipleFrames,    // animation, image sequence or multi-page file
    encodingFailed,    // decoded, but no encoder produced output
    tooLarge,          // beyond the size limits, or beyond the memory budget to decode and encode
};

} // namespace velmora
