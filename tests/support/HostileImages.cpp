/*
 * Builds encoded images and ICC profiles in memory whose headers claim far more pixels than their
 * data holds, or whose few bytes ask for a great deal of decoding. JPEG and HEIF structures are
 * assembled with big-endian helpers, TIFF and WebP with little-endian ones, while libpng, Little
 * CMS and zlib write the PNG, the profiles and the compressed profile data. Lengths and offsets
 * are worked out before or while bytes are appended, so changing the size of one part means
 * checking the offsets that point past it. The builders share no state: each returns its own byte
 * vector.
 */
#include "support/HostileImages.h"

#include "support/ImageFixtures.h"

#include <lcms2.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace velmora::imageio::test::HostileImages {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes only the low 16 bits and drops the rest silently, so callers must keep lengths, counts
// and ids below 65536.
void be16(Bytes &out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}
void be32(Bytes &out, std::uint32_t v)
{
    be16(out, v >> 16);
    be16(out, v & 0xffff);
}
void le16(Bytes &out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void le32(Bytes &out, std::uint32_t v)
{
    le16(out, v & 0xffff);
    le16(out, v >> 16);
}
// Does no bounds check: at + 4 must not exceed the size of the span.
std::uint32_t readBe32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16
        | std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// libpng's write callback: the io pointer is the vector handed to png_set_write_fn, which must
// outlive the writing.
void writeToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Given a null flush callback, libpng falls back to its stdio one, which would treat the vector as
// a FILE.
void flushNothing(png_structp) { }

// --- JPEG --------------------------------------------------------------------------------------

// Position of the first marker `code` found by walking the segments from SOI; none when absent.
std::optional<std::size_t> findMarker(const Bytes &jpeg, std::uint8_t code)
{
    // SOI is two bytes with no length, so the first segment starts at 2.
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xff) {
        if (jpeg[pos + 1] == code)
            return pos;
        // The stored length counts its own two bytes but not the marker's two: a length of 17
        // moves 19 bytes on.
        pos += 2 + (std::size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3]);
    }
    return std::nullopt;
}

// Entropy-coded bits, with a zero stuffed after every 0xFF and the last byte padded with ones.
class BitWriter
{
public:
    // Keeps a reference, so the vector must outlive the writer. There is no flush on destruction:
    // without finish() the last incomplete byte is lost.
    explicit BitWriter(Bytes &out)
        : m_out(out)
    { }
    // Sends the highest of the `bits` low bits first. With 0 bits it writes nothing, which
    // endOfBandRuns relies on for a run of one block.
    void put(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = std::uint8_t(m_byte << 1 | ((value >> i) & 1));
            if (++m_count == 8)
                flushByte();
        }
    }
    void finish()
    {
        // flushByte() resets the count to 0, which ends the loop; output that already ends on a
        // whole byte gets no padding.
        while (m_count != 0)
            put(1, 1);
    }

private:
    void flushByte()
    {
        m_out.push_back(m_byte);
        // In coded data a 0xFF followed by anything but zero would be read as a marker.
        if (m_byte == 0xff)
            m_out.push_back(0);
        m_byte = 0;
        m_count = 0;
    }
    Bytes &m_out;
    std::uint8_t m_byte = 0;
    int m_count = 0;
};

void marker(Bytes &out, std::uint8_t code, const Bytes &body)
{
    out.push_back(0xff);
    out.push_back(code);
    // The length field includes itself, hence the 2; a body can be at most 65533 bytes.
    be16(out, std::uint32_t(body.size() + 2));
    out.insert(out.end(), body.begin(), body.end());
}

void scanHeader(Bytes &out, int ss, int se, int ah, int al)
{
    // One component with id 1, using DC and AC table 0. The band is ss to se, and the last byte
    // packs both bit positions: ah 13 and al 12 give 0xdc.
    marker(out, 0xda, {1, 1, 0x00, std::uint8_t(ss), std::uint8_t(se), std::uint8_t(ah << 4 | al)});
}

// End-of-band runs over `blocks` blocks with the AC table below: symbol EOBr (r << 4) has the
// 4-bit code r and is followed by r bits of run length.
void endOfBandRuns(Bytes &out, std::uint64_t blocks)
{
    BitWriter bits(out);
    while (blocks > 0) {
        // 32767 is the longest run that EOB14, the last symbol in the table, can express: 16384
        // plus 14 extra bits.
        const std::uint32_t run = std::uint32_t(std::min<std::uint64_t>(blocks, 32767));
        const int r = std::bit_width(run) - 1;
        // The run is 2^r plus the extra bits. For 5 blocks, r is 2 and the extra value is 1 in 2
        // bits; for 32767, r is 14 and the extra value is 16383.
        bits.put(std::uint32_t(r), 4);
        bits.put(run - (1u << r), r);
        blocks -= run;
    }
    bits.finish();
}

// --- ISO base media ----------------------------------------------------------------------------

struct Box
{
    // Points into the parsed bytes, so a Box from boxesIn is valid only as long as that buffer.
    std::string_view type;
    std::size_t begin = 0; // of the payload
    std::size_t end = 0;
};

// The boxes directly inside [begin, end).
std::vector<Box> boxesIn(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end)
{
    std::vector<Box> boxes;
    while (begin + 8 <= end) {
        const std::size_t size = readBe32(bytes, begin);
        // Stops at the first box that does not fit its parent and keeps those found so far. Sizes
        // 0 and 1, which mean "to the end" and "64-bit size follows", stop the walk too; a size of
        // 0 would otherwise loop forever.
        if (size < 8 || begin + size > end)
            break;
        boxes.push_back({std::string_view(reinterpret_cast<const char *>(bytes.data()) + begin + 4, 4),
            begin + 8, begin + size});
        begin += size;
    }
    return boxes;
}

// Returns the first direct child of that type. `skip` passes over fields that come before the
// children, such as the 4 bytes of version and flags in "meta".
std::optional<Box> child(
    std::span<const std::uint8_t> bytes, const Box &parent, std::string_view type, std::size_t skip = 0)
{
    for (const Box &box : boxesIn(bytes, parent.begin + skip, parent.end))
        if (box.type == type)
            return box;
    return std::nullopt;
}

Bytes box(std::string_view type, const Bytes &payload)
{
    Bytes out;
    be32(out, std::uint32_t(payload.size() + 8));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The version takes the top byte of the first word and the flags the low 24 bits, so flags must
// stay below 1 << 24.
Bytes fullBox(std::string_view type, std::uint8_t version, std::uint32_t flags, const Bytes &payload)
{
    Bytes body;
    be32(body, std::uint32_t(version) << 24 | flags);
    body.insert(body.end(), payload.begin(), payload.end());
    return box(type, body);
}

void append(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

} // namespace

// `channels` must be 1 to 4, as it indexes the colour types, and `bitDepth` 8 or 16, as samples
// are filled by whole bytes. Identical rows turn into zeros under the Up filter, so even huge
// dimensions deflate to a small file.
std::vector<std::uint8_t> flatPNG(std::uint32_t width, std::uint32_t height, int channels, int bitDepth)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callback set, libpng reports a failure by jumping back here, where its
    // structures are freed before throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng write");
    }
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    static constexpr int colorTypes[] = {
        0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_IHDR(png, info, width, height, bitDepth, colorTypes[channels], PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_set_filter(png, 0, PNG_FILTER_UP); // every row after the first is zeros
    png_write_info(png, info);
    // A warm orange, three-quarters opaque where there is alpha; samples as the file stores them.
    static constexpr std::uint8_t colour[] = {0xc8, 0x80, 0x28, 0xc0};
    const int bytes = bitDepth / 8;
    Bytes row(std::size_t(width) * channels * bytes);
    // Both bytes of a 16-bit sample get the same value, for example 0xc8c8, so byte order does not
    // matter.
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = colour[(i / bytes) % channels];
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> tiffClaiming(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
    std::uint16_t bits, std::uint32_t stripBytes)
{
    // Must equal the number of entry() calls below, since the offsets derive from it: the
    // directory ends at 8 + 2 + 108 + 4 = 122.
    const std::uint16_t entries = 9;
    const std::uint32_t bitsOffset = 8 + 2 + entries * 12 + 4;
    const bool bitsInline = samples <= 2;
    // More than two 16-bit depths do not fit an entry's 4-byte value, so they sit between the
    // directory and the pixels: three samples move the strip from 122 to 128.
    const std::uint32_t dataOffset = bitsOffset + (bitsInline ? 0 : 2u * samples);
    Bytes out = {'I', 'I', 42, 0};
    le32(out, 8);
    le16(out, entries);
    // Writing a 16-bit value as 32 bits little-endian leaves it in the first two bytes of the
    // field, where TIFF expects it. Calls must stay in ascending tag order.
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        le16(out, tag);
        le16(out, type);
        le32(out, count);
        le32(out, value);
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    // Multiplying by 0x10001 packs two depths into one value: 8 becomes 0x00080008.
    entry(258, 3, samples, bitsInline ? bits * (samples == 2 ? 0x10001u : 1u) : bitsOffset);
    entry(259, 3, 1, 1); // no compression
    entry(262, 3, 1, samples >= 3 ? 2 : 1); // RGB or grey
    entry(273, 4, 1, dataOffset);
    entry(277, 3, 1, samples);
    entry(278, 4, 1, height); // one strip
    entry(279, 4, 1, stripBytes);
    // A next-directory offset of 0 ends the chain.
    le32(out, 0);
    if (!bitsInline)
        for (int i = 0; i < samples; ++i)
            le16(out, bits);
    // Only `stripBytes` bytes follow, whatever the dimensions claim.
    out.resize(out.size() + stripBytes, 0x5a);
    return out;
}

std::vector<std::uint8_t> webpClaiming(std::uint32_t width, std::uint32_t height, bool alpha)
{
    Bytes payload = {0x2f};
    // The lossless header stores each side minus one in 14 bits, with the alpha flag at bit 28.
    // Sides must be 1 to 16384, or they spill into the neighbouring field; 16384 by 16384 gives
    // 0x0fffffff.
    le32(payload, (width - 1) | (height - 1) << 14 | std::uint32_t(alpha) << 28);
    // An even payload length needs no RIFF padding byte.
    payload.resize(22, 0);
    Bytes out = {'R', 'I', 'F', 'F'};
    // Counts everything after this field: "WEBP", the chunk header and the payload, 4 + 8 + 22 =
    // 34.
    le32(out, std::uint32_t(4 + 8 + payload.size()));
    out.insert(out.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
    le32(out, std::uint32_t(payload.size()));
    append(out, payload);
    return out;
}

std::vector<std::uint8_t> jpegWithoutData(std::uint16_t width, std::uint16_t height)
{
    Bytes jpeg =
        encodeJPEG(makeImage(16, 16, 3, 8, [](int x, int y, int c) { return (x * 16 + y * 5 + c) % 256; }));
    const auto frame = findMarker(jpeg, 0xc0);
    const auto scan = findMarker(jpeg, 0xda);
    if (!frame || !scan)
        throw std::runtime_error("no frame or scan header");
    // Marker, length and precision take the first 5 bytes of the frame header; height comes before
    // width.
    jpeg[*frame + 5] = std::uint8_t(height >> 8);
    jpeg[*frame + 6] = std::uint8_t(height);
    jpeg[*frame + 7] = std::uint8_t(width >> 8);
    jpeg[*frame + 8] = std::uint8_t(width);
    // Cuts right after the scan header, so an end marker follows where the coded data would be.
    jpeg.resize(*scan + 2 + (std::size_t(jpeg[*scan + 2]) << 8 | jpeg[*scan + 3]));
    jpeg.insert(jpeg.end(), {0xff, 0xd9});
    return jpeg;
}

// `fraction` must lie between 0 and 1; the cut rounds down, and the added end marker closes the
// file wherever it falls.
std::vector<std::uint8_t> cutJPEG(const std::vector<std::uint8_t> &jpeg, double fraction)
{
    Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(double(jpeg.size()) * fraction));
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

std::vector<std::uint8_t> progressiveJPEGWithRepeatedScans(
    std::uint16_t width, std::uint16_t height, int acScans)
{
    // Partial blocks count as whole ones: 17 by 8 pixels is 3 blocks.
    const std::uint64_t blocks = std::uint64_t((width + 7) / 8) * ((height + 7) / 8);
    Bytes out = {0xff, 0xd8};
    Bytes quantisation = {0};
    quantisation.resize(65, 1);
    marker(out, 0xdb, quantisation);
    Bytes frame = {8};
    be16(frame, height);
    be16(frame, width);
    frame.insert(frame.end(), {1, 1, 0x11, 0});
    marker(out, 0xc2, frame);

    // DC: the one symbol "difference 0", a 1-bit code. AC: the fifteen end-of-band runs, 4 bits each.
    Bytes tables = {0x00, 1};
    // A table lists how many codes there are of each length from 1 to 16 bits, then the symbols:
    // here one 1-bit code, none longer.
    tables.resize(tables.size() + 15, 0);
    tables.push_back(0);
    tables.push_back(0x10);
    // Fifteen codes of 4 bits are numbered in symbol order, which is why endOfBandRuns can write r
    // itself as the code.
    tables.insert(tables.end(), {0, 0, 0, 15});
    tables.resize(tables.size() + 12, 0);
    for (int r = 0; r < 15; ++r)
        tables.push_back(std::uint8_t(r << 4));
    marker(out, 0xc4, tables);

    // The DC scan has to come before any AC scan of the component.
    scanHeader(out, 0, 0, 0, 0);
    {
        BitWriter bits(out);
        for (std::uint64_t b = 0; b < blocks; ++b)
            bits.put(0, 1);
        bits.finish();
    }
    for (int scan = 0; scan < acScans; ++scan) {
        // Cycles of a first scan at Al = 13 and its refinements down to Al = 0: each scan's Ah is
        // the Al before it, as the progression rules ask.
        const int step = scan % 14;
        const int al = 13 - step;
        // Steps run (Ah 0, Al 13), (13, 12), down to (1, 0), and then the cycle starts again.
        scanHeader(out, 1, 63, step == 0 ? 0 : al + 1, al);
        // Each scan visits every block for very few bits: 4096 by 4096 pixels is 262144 blocks,
        // coded as eight full runs of 18 bits and one of 7, 151 bits before stuffing.
        endOfBandRuns(out, blocks);
    }
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

// Takes the coded tile and its hvcC from `tileHEIC` and wraps them in a new file whose grid
// repeats that tile. Returns an empty vector when the input lacks a needed box or has another iloc
// layout, or when the grid would be too large.
std::vector<std::uint8_t> heifGrid(
    const std::vector<std::uint8_t> &tileHEIC, std::uint32_t width, std::uint32_t height)
{
    const std::span<const std::uint8_t> in(tileHEIC);
    const Box file {"", 0, in.size()};
    const auto meta = child(in, file, "meta");
    if (!meta)
        return {};
    const auto pitm = child(in, *meta, "pitm", 4);
    const auto iloc = child(in, *meta, "iloc", 4);
    const auto iprp = child(in, *meta, "iprp", 4);
    const auto ipco = iprp ? child(in, *iprp, "ipco") : std::nullopt;
    const auto hvcC = ipco ? child(in, *ipco, "hvcC") : std::nullopt;
    const auto ispe = ipco ? child(in, *ipco, "ispe") : std::nullopt;
    if (!pitm || !iloc || !hvcC || !ispe || in[iloc->begin] != 0)
        return {};
    const std::uint32_t primary = std::uint32_t(in[pitm->begin + 4]) << 8 | in[pitm->begin + 5];
    // Only the width is read, after version and flags: the tile is taken to be square.
    const std::uint32_t tile = readBe32(in, ispe->begin + 4);

    // iloc version 0 as libheif writes it: 4-byte offsets and lengths, a base offset of 0 or 4 bytes.
    std::size_t pos = iloc->begin + 4;
    const std::size_t baseSize = in[pos + 1] >> 4;
    if (in[pos] != 0x44 || (baseSize != 0 && baseSize != 4))
        return {};
    pos += 2;
    const std::size_t items = std::size_t(in[pos]) << 8 | in[pos + 1];
    pos += 2;
    Bytes tileData;
    for (std::size_t i = 0; i < items; ++i) {
        const std::uint32_t id = std::uint32_t(in[pos]) << 8 | in[pos + 1];
        const std::size_t base = baseSize ? readBe32(in, pos + 4) : 0;
        pos += 4 + baseSize;
        const std::size_t extents = std::size_t(in[pos]) << 8 | in[pos + 1];
        pos += 2;
        // Extents of other items are stepped over as well, so that `pos` reaches the next item.
        for (std::size_t e = 0; e < extents; ++e, pos += 8)
            if (id == primary) {
                const std::size_t offset = base + readBe32(in, pos), length = readBe32(in, pos + 4);
                if (offset + length > in.size())
                    return {};
                tileData.insert(tileData.end(), in.begin() + std::ptrdiff_t(offset),
                    in.begin() + std::ptrdiff_t(offset + length));
            }
    }
    // Rounds up so the tiles cover the whole picture: a width of 1000 with tiles of 512 needs 2
    // columns.
    const std::uint32_t columns = (width + tile - 1) / tile, rows = (height + tile - 1) / tile;
    // The grid item stores rows and columns minus one in a byte each, hence the limit of 256.
    if (tileData.empty() || columns > 256 || rows > 256)
        return {};
    const std::uint32_t tiles = columns * rows;

    // Item 1 is the grid, items 2... its tiles, which all point at the same coded bytes.
    Bytes ftyp = {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    Bytes hdlr(4, 0);
    hdlr.insert(hdlr.end(), {'p', 'i', 'c', 't'});
    hdlr.resize(hdlr.size() + 13, 0);
    Bytes pitmBody;
    be16(pitmBody, 1);
    Bytes iinf;
    be16(iinf, tiles + 1);
    for (std::uint32_t id = 1; id <= tiles + 1; ++id) {
        Bytes infe;
        be16(infe, id);
        be16(infe, 0);
        const char *type = id == 1 ? "grid" : "hvc1";
        infe.insert(infe.end(), type, type + 4);
        infe.push_back(0);
        append(iinf, fullBox("infe", 2, id == 1 ? 0 : 1, infe)); // tiles are hidden
    }
    Bytes dimg;
    be16(dimg, 1);
    be16(dimg, tiles);
    for (std::uint32_t id = 2; id <= tiles + 1; ++id)
        be16(dimg, id);
    // Starts 8 bytes before the payload to copy the box with its header. Order matters from here
    // on: ipma refers to properties by position, counted from 1, so hvcC is 1, the tile's ispe 2
    // and the full picture's ispe 3.
    Bytes ipcoBody(in.begin() + std::ptrdiff_t(hvcC->begin - 8), in.begin() + std::ptrdiff_t(hvcC->end));
    for (std::uint32_t side : {tile, 0u}) {
        Bytes size;
        be32(size, side ? side : width);
        be32(size, side ? side : height);
        append(ipcoBody, fullBox("ispe", 0, 0, size));
    }
    Bytes ipma;
    be32(ipma, tiles + 1);
    for (std::uint32_t id = 1; id <= tiles + 1; ++id) {
        be16(ipma, id);
        if (id == 1) {
            // One property, number 3: the full size.
            ipma.insert(ipma.end(), {1, 3});
        } else {
            // Two properties: hvcC with the top bit marking it essential, then the tile size.
            ipma.insert(ipma.end(), {2, 0x81, 2});
        }
    }
    Bytes iprpBody = box("ipco", ipcoBody);
    append(iprpBody, fullBox("ipma", 0, 0, ipma));

    // The flag value 1 says that width and height are stored as 32-bit numbers.
    Bytes grid = {0, 1, std::uint8_t(rows - 1), std::uint8_t(columns - 1)};
    be32(grid, width);
    be32(grid, height);
    auto ilocBox = [&](std::uint32_t dataStart) {
        Bytes body = {0x44, 0x00};
        be16(body, tiles + 1);
        for (std::uint32_t id = 1; id <= tiles + 1; ++id) {
            be16(body, id);
            be16(body, 0);
            be16(body, 1);
            // The data holds the 12-byte grid description followed by a single copy of the tile,
            // so each tile item gets the same offset.
            be32(body, id == 1 ? dataStart : dataStart + std::uint32_t(grid.size()));
            be32(body, std::uint32_t(id == 1 ? grid.size() : tileData.size()));
        }
        return fullBox("iloc", 0, 0, body);
    };
    auto metaBox = [&](std::uint32_t dataStart) {
        Bytes body = fullBox("hdlr", 0, 0, hdlr);
        append(body, fullBox("pitm", 0, 0, pitmBody));
        append(body, fullBox("iinf", 0, 0, iinf));
        append(body, fullBox("iref", 0, 0, box("dimg", dimg)));
        append(body, box("iprp", iprpBody));
        append(body, ilocBox(dataStart));
        return fullBox("meta", 0, 0, body);
    };
    Bytes out = box("ftyp", ftyp);
    // Offsets in iloc count from the start of the file, yet depend on the size of meta itself. Its
    // fields have fixed widths, so a trial build with 0 has the final size; the 8 is the mdat
    // header.
    const std::uint32_t dataStart = std::uint32_t(out.size() + metaBox(0).size() + 8);
    append(out, metaBox(dataStart));
    Bytes mdat = grid;
    append(mdat, tileData);
    append(out, box("mdat", mdat));
    return out;
}

// `size` is a minimum: a profile that is already as large comes back unpadded, and a padded one
// may be up to 3 bytes longer.
std::vector<std::uint8_t> iccProfile(double gamma, std::size_t size, bool gray)
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    auto build = [&](std::size_t padding) {
        cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
        cmsToneCurve *curves[3] = {curve, curve, curve};
        cmsHPROFILE profile =
            gray ? cmsCreateGrayProfile(&d65, curve) : cmsCreateRGBProfile(&d65, &primaries, curves);
        // Little CMS keeps its own copy of tag contents, so the curve, and later the padding data,
        // can be freed while the profile is open.
        cmsFreeToneCurve(curve);
        if (padding > 0) {
            // A PostScript rendering dictionary tag holds opaque bytes: the padding.
            auto *data = static_cast<cmsICCData *>(std::calloc(1, sizeof(cmsICCData) + padding));
            data->len = cmsUInt32Number(padding);
            data->flag = 0;
            std::memset(data->data, 'A', padding);
            cmsWriteTag(profile, cmsSigPs2CRD0Tag, data);
            std::free(data);
        }
        cmsUInt32Number length = 0;
        Bytes out;
        // The first call, without a buffer, only reports the length; the second fills the buffer.
        if (cmsSaveProfileToMem(profile, nullptr, &length)) {
            out.resize(length);
            cmsSaveProfileToMem(profile, out.data(), &length);
        }
        cmsCloseProfile(profile);
        return out;
    };
    Bytes profile = build(0);
    if (size <= profile.size())
        return profile;
    // The padded tag adds its own header (8 bytes), a directory entry (12) and alignment.
    const std::size_t bare = build(4).size() - 4;
    // `bare` is the size with the tag but no padding: if it were 600, a request for 1000 bytes
    // would add 400.
    profile = build(size - bare);
    if (profile.size() < size || profile.size() >= size + 4)
        throw std::runtime_error("ICC profile of the wrong size");
    return profile;
}

// Gives the chunk's data only, without length, type or checksum: the profile name, its terminating
// zero, compression method 0, then the zlib stream.
std::vector<std::uint8_t> iccpChunk(const std::vector<std::uint8_t> &profile)
{
    Bytes out = {'I', 'C', 'C', ' ', 'P', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    uLongf size = compressBound(uLong(profile.size()));
    Bytes compressed(size);
    // `size` goes in as the buffer's capacity and comes out as the compressed length, so only that
    // much is copied.
    if (compress2(compressed.data(), &size, profile.data(), uLong(profile.size()), 9) != Z_OK)
        throw std::runtime_error("compress2");
    out.insert(out.end(), compressed.begin(), compressed.begin() + std::ptrdiff_t(size));
    return out;
}

} // namespace velmora::imageio::test::HostileImages
