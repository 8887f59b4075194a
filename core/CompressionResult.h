#pragma once

#include "core/ImageFormat.h"

#include <cstdint>
#include <vector>

namespace velmora {

// A successful compression: the encoded file and what it holds.
struct CompressionResult
{
    std::vector<std::uint8_t> data; // never empty
    ImageFormat format;             // the format of data
    ImageFormat sourceFormat;       // detected from the input's content
    std::int64_t pixelWidth = 0;    // after orientation and scaling
    std::int64_t pixelHeight = 0;
};

} // namespace velmora
