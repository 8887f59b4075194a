#include "platform/imageio/heif/HEIFItemInfo.h"

#include "platform/imageio/ByteOrder.h"

#include <optional>
#include <vector>

namespace velmora::imageio::HEIFItemInfo {

namespace {

using ByteOrder::fourCC;

// Big-endian reads that fail (instead of reading past the end) on short data.
class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    { }

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at >= m_bytes.size(); }
    std::size_t remaining() const { return m_ok ? m_bytes.size() - m_at : 0; }

    std::uint64_t read(int bytes)
    {
        if (!m_ok || remaining() < std::size_t(bytes)) {
            m_ok = false;
            return 0;
        }
        const std::uint64_t v = ByteOrder::bigEndian(m_bytes.data() + m_at, bytes);
        m_at += std::size_t(bytes);
        return v;
    }

    void skip(std::size_t bytes)
    {
        if (remaining() < bytes)
            m_ok = false;
        else
            m_at += bytes;
    }

    std::span<const std::uint8_t> take(std::size_t bytes)
    {
        if (remaining() < bytes) {
            m_ok = false;
            return {};
        }
        const auto part = m_bytes.subspan(m_at, bytes);
        m_at += bytes;
        return part;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

struct Box
{
    std::uint32_t type = 0;
    std::span<const std::uint8_t> body;
};

// The next box of a sequence, or none at its end or on a malformed header.
std::optional<Box> nextBox(Reader &in)
{
    if (in.atEnd() || !in.ok())
        return std::nullopt;
    std::uint64_t size = in.read(4);
    const auto type = std::uint32_t(in.read(4));
    std::size_t header = 8;
    if (size == 1) {
        size = in.read(8);
        header = 16;
    } else if (size == 0) {
        size = in.remaining() + header;
    }
    if (!in.ok() || size < header || size - header > in.remaining())
        return std::nullopt;
    return Box {type, in.take(std::size_t(size - header))};
}

std::optional<Box> child(std::span<const std::uint8_t> children, std::uint32_t type)
{
    Reader in(children);
    while (const auto box = nextBox(in)) {
        if (box->type == type)
            return box;
    }
    return std::nullopt;
}

// The item type of `itemID` from 'iinf' (its 'infe' entries of version 2 or 3).
std::optional<std::uint32_t> itemType(std::span<const std::uint8_t> iinf, std::uint32_t itemID)
{
    Reader in(iinf);
    const auto version = in.read(1);
    in.skip(3);
    in.skip(version == 0 ? 2 : 4); // entry count: the boxes say how many there are
    while (const auto infe = nextBox(in)) {
        if (infe->type != fourCC("infe"))
            continue;
        Reader entry(infe->body);
        const auto entryVersion = entry.read(1);
        entry.skip(3);
        if (entryVersion < 2)
            continue; // no item type
        const auto id = entry.read(entryVersion == 2 ? 2 : 4);
        entry.skip(2); // protection index
        const auto type = std::uint32_t(entry.read(4));
        if (entry.ok() && id == itemID)
            return type;
    }
    return std::nullopt;
}

// The box types of the properties 'ipma' associates with `itemID`; none when it does not parse.
std::optional<std::vector<std::uint32_t>> propertyTypes(
    std::span<const std::uint8_t> iprp, std::uint32_t itemID)
{
    const auto ipco = child(iprp, fourCC("ipco"));
    if (!ipco)
        return std::nullopt;
    std::vector<std::uint32_t> properties; // in order: index 1 is the first
    Reader boxes(ipco->body);
    while (const auto property = nextBox(boxes))
        properties.push_back(property->type);

    std::vector<std::uint32_t> types;
    Reader in(iprp);
    while (const auto box = nextBox(in)) {
        if (box->type != fourCC("ipma"))
            continue;
        Reader ipma(box->body);
        const auto version = ipma.read(1);
        const auto flags = ipma.read(3);
        const auto entries = ipma.read(4);
        for (std::uint64_t e = 0; e < entries && ipma.ok(); ++e) {
            const auto id = ipma.read(version < 1 ? 2 : 4);
            const auto count = ipma.read(1);
            for (std::uint64_t a = 0; a < count && ipma.ok(); ++a) {
                const auto association = ipma.read(flags & 1 ? 2 : 1);
                const auto index = association & (flags & 1 ? 0x7fff : 0x7f);
                if (id != itemID || index == 0)
                    continue;
                if (index > properties.size())
                    return std::nullopt;
                types.push_back(properties[index - 1]);
            }
        }
        if (!ipma.ok())
            return std::nullopt;
    }
    return types;
}

} // namespace

std::optional<ItemCount> itemCount(std::span<const std::uint8_t> file)
{
    // The smallest item entry: an infe box of 8 bytes of header, 4 of version and flags, an item
    // id and a protection index of 2 each.
    constexpr std::uint64_t kSmallestEntry = 16;
    const auto meta = child(file, fourCC("meta"));
    if (!meta || meta->body.size() < 4)
        return std::nullopt;
    const auto iinf = child(meta->body.subspan(4), fourCC("iinf")); // after meta's version and flags
    if (!iinf)
        return std::nullopt;
    // Version 0 counts in 16 bits, later ones in 32.
    Reader in(iinf->body);
    const auto version = in.read(1);
    in.skip(3);
    const auto count = in.read(version == 0 ? 2 : 4);
    if (!in.ok())
        return std::nullopt;
    return ItemCount {count, count <= in.remaining() / kSmallestEntry};
}

bool isUntransformedHEVC(std::span<const std::uint8_t> file, std::uint32_t itemID)
{
    const auto meta = child(file, fourCC("meta"));
    if (!meta || meta->body.size() < 4)
        return false;
    const auto children = meta->body.subspan(4); // after version and flags
    const auto iinf = child(children, fourCC("iinf"));
    const auto iprp = child(children, fourCC("iprp"));
    if (!iinf || !iprp || itemType(iinf->body, itemID) != fourCC("hvc1"))
        return false;
    const auto types = propertyTypes(iprp->body, itemID);
    if (!types)
        return false;
    for (const std::uint32_t type : *types) {
        if (type == fourCC("irot") || type == fourCC("imir") || type == fourCC("clap"))
            return false;
    }
    return true;
}

} // namespace velmora::imageio::HEIFItemInfo
