#include "platform/imageio/png/PNGChunks.h"

#include "platform/imageio/ByteOrder.h"

#include <zlib.h>

namespace velmora::imageio::PNGChunks {

namespace {

// Length, type and CRC around the data.
constexpr std::size_t kFraming = 12;

} // namespace

std::optional<Chunk> Walker::next()
{
    if (m_cursor > m_file.size() || m_file.size() - m_cursor < kFraming)
        return std::nullopt;
    const std::uint8_t *at = m_file.data() + m_cursor;
    const std::uint32_t length = ByteOrder::be32(at);
    if (length > m_file.size() - m_cursor - kFraming)
        return std::nullopt;
    m_cursor += kFraming + length;
    return Chunk {std::string_view(reinterpret_cast<const char *>(at) + 4, 4), std::span(at + 8, length)};
}

void append(std::string_view type, std::span<const std::uint8_t> data, std::vector<std::uint8_t> &out)
{
    ByteOrder::appendBE32(out, std::uint32_t(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32_z(0, reinterpret_cast<const Bytef *>(type.data()), type.size());
    // A null buffer would restart the CRC, so empty data is skipped rather than passed.
    if (!data.empty())
        crc = crc32_z(crc, data.data(), data.size());
    ByteOrder::appendBE32(out, std::uint32_t(crc));
}

} // namespace velmora::imageio::PNGChunks
