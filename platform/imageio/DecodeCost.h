#pragma once

#include <algorithm>
#include <cstdint>

namespace velmora::imageio {

// What decoding one image takes, worked out from its header before anything is allocated.
struct DecodeCost
{
    std::int64_t peakBytes = 0; // the most the decode holds at once, the image it hands out included
    std::int64_t imageBytes = 0; // the image it hands out

    // The cost of going on from this image to one of `bytes`, made while this one is still held
    // (a conversion, a resampling), with `scratch` bytes of working memory alongside.
    constexpr DecodeCost then(std::int64_t bytes, std::int64_t scratch = 0) const
    {
        return {std::max(peakBytes, imageBytes + bytes + scratch), bytes};
    }
};

} // namespace velmora::imageio
