#pragma once

#include "core/CompressionPreset.h"
#include "core/MaxDimensions.h"
#include "core/OutputFormat.h"

namespace velmora {

// The complete instruction for one compression.
struct CompressionOptions
{
    CompressionPreset preset = CompressionPreset::balanced;
    OutputFormat outputFormat = OutputFormat::keepOriginal;
    MaxDimensions maxDimensions = MaxDimensions::original;
    // true drops all source metadata; false carries the preserved subset over.
    bool stripMetadata = true;

    friend bool operator==(const CompressionOptions &, const CompressionOptions &) = default;
};

} // namespace velmora
