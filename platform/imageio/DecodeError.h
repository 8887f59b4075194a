#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace velmora::imageio {

// Why an image source could not give what was asked of it, with what the codec or the check
// said. `describe()` is for logs and tests; users are told by the layers above, from the kind.
struct DecodeError
{
    enum Kind : std::uint8_t {
        truncated, // the data ends before the image does
        corrupt, // the data is damaged, or is no valid file of its format
        tooLarge, // the image is beyond the size limits (DecodeLimits)
        overBudget, // decoding it would take more memory than the budget allows
        outOfMemory, // memory ran out while decoding
        unsupported, // a valid file in a form (format, depth, codec) the service does not read
    };

    Kind kind = corrupt;
    std::string detail; // the codec's message or the check's finding; may be empty

    // "corrupt: Corrupt JPEG data: bad Huffman code", or just the kind without a detail.
    std::string describe() const;

    // The exception being handled, as an error: std::bad_alloc is outOfMemory, anything else
    // corrupt with its message. Call only inside a catch block.
    static DecodeError fromCurrentException();
};

// What a decoder answers: the value, or why there is none.
template<typename T>
using DecodeResult = std::expected<T, DecodeError>;

// The error as the unexpected value of any DecodeResult.
inline std::unexpected<DecodeError> decodeFailure(DecodeError::Kind kind, std::string detail = {})
{
    return std::unexpected(DecodeError {kind, std::move(detail)});
}

} // namespace velmora::imageio
