#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Unsigned numbers stored most significant byte first (big-endian: PNG, JPEG, ISO media, TIFF "MM")
// or least significant first (little-endian: RIFF, TIFF "II"), read from and written to bytes
// whatever the machine's own order. The readers take a pointer to enough bytes: bounds are the
// caller's.
namespace velmora::imageio::ByteOrder {

// `count` bytes (1...8), most significant first.
constexpr std::uint64_t bigEndian(const std::uint8_t *p, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | p[i];
    return value;
}

// `count` bytes (1...8), least significant first.
constexpr std::uint64_t littleEndian(const std::uint8_t *p, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

constexpr std::uint16_t be16(const std::uint8_t *p) { return std::uint16_t(bigEndian(p, 2)); }
constexpr std::uint32_t be32(const std::uint8_t *p) { return std::uint32_t(bigEndian(p, 4)); }
constexpr std::uint64_t be64(const std::uint8_t *p) { return bigEndian(p, 8); }
constexpr std::uint16_t le16(const std::uint8_t *p) { return std::uint16_t(littleEndian(p, 2)); }
constexpr std::uint32_t le32(const std::uint8_t *p) { return std::uint32_t(littleEndian(p, 4)); }

// A 16- or 32-bit number in the order a file chose.
constexpr std::uint16_t u16(const std::uint8_t *p, bool little) { return little ? le16(p) : be16(p); }
constexpr std::uint32_t u32(const std::uint8_t *p, bool little) { return little ? le32(p) : be32(p); }

// A four-character code (a PNG chunk type, an ISO box type) as the big-endian number its bytes
// make.
constexpr std::uint32_t fourCC(const char (&code)[5])
{
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16
        | std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint8_t(code[3]);
}

// Writes `value` into 4 bytes at `out`, most significant first.
constexpr void putBE32(std::uint8_t *out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(value >> (24 - 8 * i));
}

// Appends `value` as 4 bytes, most significant first.
inline void appendBE32(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    std::uint8_t bytes[4];
    putBE32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

} // namespace velmora::imageio::ByteOrder
