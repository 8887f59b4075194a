#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The chunk structure of a PNG file: the signature, walking the chunks of a file, and framing
// new ones. Shared by the PNG decoder and encoder, the indexed PNG writer and the completeness
// check.
namespace velmora::imageio::PNGChunks {

// The eight bytes every PNG file starts with.
inline constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// One chunk: its four-letter type and its data (the CRC is not checked).
struct Chunk
{
    std::string_view type;
    std::span<const std::uint8_t> data;
};

// The chunks of a file in order, from just after the signature (which is not examined). Every
// chunk handed out lies wholly within the bytes, its length, type, data and CRC; the walk ends at
// the first one that does not, and nothing after it is read. Offsets are checked before any read,
// so no byte outside the buffer is touched whatever the lengths claim.
class Walker
{
public:
    explicit Walker(std::span<const std::uint8_t> file)
        : m_file(file)
    { }

    // The next chunk; none once the bytes hold no further whole chunk.
    std::optional<Chunk> next();

private:
    std::span<const std::uint8_t> m_file;
    std::size_t m_cursor = kSignature.size();
};

// Appends one framed chunk to `out`: the data's length (big-endian), the type, the data and the
// CRC-32 of type and data.
void append(std::string_view type, std::span<const std::uint8_t> data, std::vector<std::uint8_t> &out);

} // namespace velmora::imageio::PNGChunks
