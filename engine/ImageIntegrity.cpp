/*
 * Judges whether an encoded image's bytes reach the end that the container itself declares, by
 * walking its structure. isComplete picks a walker by format. PNG and JPEG are followed to an end
 * marker, WebP is held to its size field, ISO media to its chain of boxes, and TIFF to the data
 * ranges its first directory names. Apart from PNG and the JPEG walk's direct indexing, reads go
 * through Reader, whose optional results turn a read past the end into an empty value. Where a
 * walker dereferences such a result directly, an earlier length check has already covered those
 * bytes.
 */
#include "engine/ImageIntegrity.h"

#include "platform/imageio/ByteOrder.h"
#include "platform/imageio/png/PNGChunks.h"

#include <cstring>
#include <optional>

namespace velmora::ImageIntegrity {

namespace {

// Bounds-checked reads; every offset is a signed 64-bit value.
class Reader
{
public:
    Reader(Bytes data, bool littleEndian = false) : m_data(data), m_little(littleEndian) {}

    std::int64_t size() const { return static_cast<std::int64_t>(m_data.size()); }
    // Compares count with size() - pos instead of adding pos and count, so huge values taken from
    // a file cannot overflow.
    bool has(std::int64_t pos, std::int64_t count) const
    {
        return pos >= 0 && count >= 0 && pos <= size() && count <= size() - pos;
    }

    std::optional<std::uint8_t> u8(std::int64_t pos) const
    {
        if (!has(pos, 1))
            return std::nullopt;
        return m_data[static_cast<std::size_t>(pos)];
    }

    std::optional<std::uint16_t> u16(std::int64_t pos) const
    {
        if (!has(pos, 2))
            return std::nullopt;
        return imageio::ByteOrder::u16(m_data.data() + pos, m_little);
    }

    std::optional<std::uint32_t> u32(std::int64_t pos) const
    {
        if (!has(pos, 4))
            return std::nullopt;
        return imageio::ByteOrder::u32(m_data.data() + pos, m_little);
    }

    // Either half may fall outside the buffer, and then the whole value is empty. In little-endian
    // data the high half is the one at pos + 4.
    std::optional<std::uint64_t> u64(std::int64_t pos) const
    {
        const auto hi = m_little ? u32(pos + 4) : u32(pos);
        const auto lo = m_little ? u32(pos) : u32(pos + 4);
        if (!hi || !lo)
            return std::nullopt;
        return std::uint64_t(*hi) << 32 | *lo;
    }

    bool tagIs(std::int64_t pos, const char (&tag)[5]) const
    {
        return has(pos, 4) && std::memcmp(m_data.data() + pos, tag, 4) == 0;
    }

    const std::uint8_t *at(std::int64_t pos) const { return m_data.data() + pos; }

private:
    Bytes m_data;
    bool m_little;
};

// Bytes per value for TIFF field types 0...13.
constexpr std::int64_t kTIFFTypeSize[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
constexpr std::uint32_t kMaxTIFFListCount = 1u << 24;

// A SHORT or LONG value list inside the buffer, read lazily.
struct TIFFList
{
    std::int64_t start = 0;
    std::int64_t count = 0;
    std::int64_t width = 0;

    // Dereferences without checking: i must be in 0...count - 1 and r must be the reader
    // tiffValues used, since that function verified the whole list's range.
    std::int64_t at(const Reader &r, std::int64_t i) const
    {
        const std::int64_t pos = start + i * width;
        return width == 2 ? std::int64_t(*r.u16(pos)) : std::int64_t(*r.u32(pos));
    }
};

// Locates the values of a 12-byte directory entry: type at +2, count at +4, value or offset at +8.
// Empty for types other than SHORT (3) and LONG (4), for counts of kMaxTIFFListCount or more, and
// for lists that leave the buffer.
std::optional<TIFFList> tiffValues(const Reader &r, std::int64_t entry)
{
    const auto type = r.u16(entry + 2);
    const auto count = r.u32(entry + 4);
    if (!type || !count || *count >= kMaxTIFFListCount)
        return std::nullopt;
    std::int64_t width;
    if (*type == 3)
        width = 2;
    else if (*type == 4)
        width = 4;
    else
        return std::nullopt;

    const std::int64_t total = std::int64_t(*count) * width;
    std::int64_t start = entry + 8;
    // Up to 4 bytes are stored in the entry itself. Two SHORTs (4 bytes) sit at entry + 8, while
    // three (6 bytes) sit at the offset written there.
    if (total > 4) {
        const auto offset = r.u32(entry + 8);
        if (!offset)
            return std::nullopt;
        start = *offset;
    }
    if (!r.has(start, total))
        return std::nullopt;
    return TIFFList{start, *count, width};
}

} // namespace

bool isComplete(Bytes data, ImageFormat format)
{
    if (data.empty())
        return false;
    switch (format) {
    case ImageFormat::png:
        return pngIsComplete(data);
    case ImageFormat::jpeg:
        return jpegIsComplete(data);
    case ImageFormat::webp:
        return webpIsComplete(data);
    case ImageFormat::heic:
        return isoMediaIsComplete(data);
    case ImageFormat::tiff:
        return tiffIsComplete(data);
    }
    return false;
}

// Succeeds at the first IEND the walker yields; a truncated file runs out of whole chunks before
// that. The 20-byte minimum is the 8-byte signature plus the 12 bytes of an empty chunk.
bool pngIsComplete(Bytes data)
{
    // The walk hands out only chunks that lie wholly within the bytes; bytes after IEND are allowed.
    if (data.size() < 20)
        return false;
    imageio::PNGChunks::Walker chunks(data);
    while (const auto chunk = chunks.next()) {
        if (chunk->type == "IEND")
            return true;
    }
    return false;
}

bool webpIsComplete(Bytes data)
{
    const Reader little(data, true);
    if (little.size() < 12)
        return false;
    // The RIFF size at byte 4 leaves out the first 8 bytes, so a field of 100 needs at least 108.
    // Extra bytes at the end are accepted.
    return little.size() >= std::int64_t(*little.u32(4)) + 8;
}

// Steps over header segments by their lengths, so an end-of-image marker inside one, such as an
// embedded thumbnail's, does not count. Only from the scan on is the data searched byte by byte.
bool jpegIsComplete(Bytes data)
{
    const Reader r(data);
    const std::int64_t length = r.size();
    if (length < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;

    std::int64_t pos = 2;
    bool reachedScan = false;
    // Four bytes hold a marker and its length field, which is what makes the u16 dereference below
    // valid.
    while (pos + 4 <= length) {
        if (data[pos] != 0xFF)
            return false;
        const std::uint8_t marker = data[pos + 1];
        if (marker == 0xD9)
            return true;
        if (marker == 0xDA) {
            reachedScan = true;
            break;
        }
        // Markers 01 and D0...D7 carry no length, and a repeated FF is padding before a marker.
        // Other segments have a length that counts its own two bytes: FF E0 00 10 advances by 2 +
        // 16 = 18.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            pos += 2;
        else if (marker == 0xFF)
            pos += 1;
        else
            pos += 2 + std::int64_t(*r.u16(pos + 2));
    }

    // A header that ends in an end-of-image marker with no room for another segment (a bare
    // SOI + EOI file) is complete as well.
    if (!reachedScan && pos + 2 <= length && data[pos] == 0xFF && data[pos + 1] == 0xD9)
        return true;

    // Entropy-coded data (or a header that ran out): look for an end-of-image marker.
    std::int64_t from = pos + 2;
    while (from >= 0 && from < length - 1) {
        // The last byte is left out of the search so that data[at + 1] stays inside the buffer.
        const void *hit = std::memchr(r.at(from), 0xFF, static_cast<std::size_t>(length - 1 - from));
        if (!hit)
            return false;
        const std::int64_t at = static_cast<const std::uint8_t *>(hit) - data.data();
        if (data[at + 1] == 0xD9)
            return true;
        // Moves on by one byte, not two, because in FF FF D9 the second FF starts the marker.
        from = at + 1;
    }
    return false;
}

// Adds up top-level box sizes, which must land exactly on the end of the data, with a meta or mdat
// box among them. A 24-byte box followed by one of 1000 completes a 1024-byte file; at 1023 bytes
// the second no longer fits.
bool isoMediaIsComplete(Bytes data)
{
    const Reader r(data);
    const std::int64_t length = r.size();
    if (length == 0)
        return false;
    std::int64_t cursor = 0;
    bool found = false;
    for (;;) {
        if (length - cursor < 8)
            return false;
        std::int64_t size = *r.u32(cursor);
        if (r.tagIs(cursor + 4, "meta") || r.tagIs(cursor + 4, "mdat"))
            found = true;
        // Size 0 means the box runs to the end of the file, and size 1 that a 64-bit size follows
        // the 8-byte header.
        if (size == 0) {
            size = length - cursor;
        } else if (size == 1) {
            if (length - cursor < 16)
                return false;
            const std::uint64_t large = *r.u64(cursor + 8);
            if (large > std::uint64_t(INT64_MAX))
                return false;
            size = static_cast<std::int64_t>(large);
        }
        // A box cannot be smaller than its header. This also guarantees that the cursor advances,
        // so the loop ends.
        if (size < 8)
            return false;
        if (size > length - cursor)
            return false;
        cursor += size;
        if (cursor == length)
            return found;
    }
}

bool tiffIsComplete(Bytes data)
{
    if (data.size() < 8)
        return false;
    bool little;
    if (data[0] == 'I' && data[1] == 'I')
        little = true;
    else if (data[0] == 'M' && data[1] == 'M')
        little = false;
    else
        return false;
    const Reader r(data, little);

    const std::uint16_t version = *r.u16(2);
    // Version 43 is BigTIFF, whose wider directory layout this walk does not read, so it is
    // accepted on its header alone.
    if (version == 43)
        return true;
    if (version != 42)
        return false;

    const std::int64_t ifd = *r.u32(4);
    if (!r.has(ifd, 2))
        return false;
    const std::int64_t entryCount = *r.u16(ifd);

    std::optional<TIFFList> offsets;
    std::optional<TIFFList> byteCounts;
    for (std::int64_t i = 0; i < entryCount; ++i) {
        const std::int64_t entry = ifd + 2 + i * 12;
        const auto tag = r.u16(entry);
        const auto type = r.u16(entry + 2);
        const auto count = r.u32(entry + 4);
        if (!tag || !type || !count)
            return false;
        // Larger type numbers have no known value size, so their data goes unchecked. Values of 4
        // bytes or less lie inside the entry and need no range check.
        if (*type <= 13) {
            const std::int64_t valueSize = std::int64_t(*count) * kTIFFTypeSize[*type];
            if (valueSize >= 5) {
                const auto valueOffset = r.u32(entry + 8);
                if (!valueOffset || !r.has(*valueOffset, valueSize))
                    return false;
            }
        }
        // Strips use tags 273 and 279, tiles 324 and 325, for offsets and byte counts
        // respectively. Both layouts share the same two lists, and a later entry replaces an
        // earlier one.
        if (*tag == 273 || *tag == 324 || *tag == 279 || *tag == 325) {
            const auto values = tiffValues(r, entry);
            if (!values)
                return false;
            (*tag == 273 || *tag == 324 ? offsets : byteCounts) = values;
        }
    }

    // Equal counts let the loop below index both lists with the same i.
    if (!offsets || !byteCounts || offsets->count != byteCounts->count || offsets->count == 0)
        return false;
    for (std::int64_t i = 0; i < offsets->count; ++i) {
        if (!r.has(offsets->at(r, i), byteCounts->at(r, i)))
            return false;
    }
    return true;
}

} // namespace velmora::ImageIntegrity
