/*
 * Checks that whole images of five kinds (PNG, JPEG, WebP, ISO media, TIFF) are told apart from
 * cut or badly framed ones. Inputs come from two sources: real files that readCorpus loads and
 * prefix shortens, and small buffers that box, cat, tiff and the put helpers build with a chosen
 * size, count or offset made wrong. Most expectations are exact about the boundary: the last
 * needed byte present passes, one byte fewer fails. The tests share no state, so they can run in
 * any order.
 */
#include "engine/ImageIntegrity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace velmora;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes readCorpus(const std::string &relative)
{
    // The corpus directory comes from a macro that the build must define. A file that cannot be
    // opened yields an empty vector, not an error; the size assertions in the PNG, JPEG and HEIC
    // tests stop on that before the data is used.
    std::ifstream in(std::string(VELMORA_CORPUS_DIR) + "/" + relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A length past the end is clamped, so the result is then a full copy. The copy is a separate
// allocation of its own length, not a view into the longer buffer.
Bytes prefix(const Bytes &b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

void put32(Bytes &b, std::size_t at, std::uint32_t v, bool little)
{
    // The value 8 becomes 08 00 00 00 when little is true and 00 00 00 08 when it is false. The
    // buffer must already hold at + 4 bytes, because operator[] neither grows nor checks it.
    for (int i = 0; i < 4; ++i)
        b[at + i] = little ? std::uint8_t(v >> (8 * i)) : std::uint8_t(v >> (8 * (3 - i)));
}

void put16(Bytes &b, std::size_t at, std::uint16_t v, bool little)
{
    b[at] = little ? std::uint8_t(v) : std::uint8_t(v >> 8);
    b[at + 1] = little ? std::uint8_t(v >> 8) : std::uint8_t(v);
}

// An ISO media box whose size field says `size`; at least its 8-byte header is present.
Bytes box(const char *type, std::uint32_t size)
{
    // The size field and the real length may differ on purpose: size 0 or 4 still gives an 8-byte
    // buffer, so the header can always be written and the field keeps its odd value.
    Bytes b(std::max<std::uint32_t>(size, 8), 0);
    put32(b, 0, size, false);
    std::copy(type, type + 4, b.begin() + 4);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A minimal one-IFD TIFF: `entries` are (tag, type, count, value) written in the given order,
// followed by `tail` bytes of image data.
Bytes tiff(bool little, const std::vector<std::array<std::uint32_t, 4>> &entries, std::size_t tail)
{
    // The sum is an 8-byte header, a 2-byte entry count, 12 bytes per entry, a 4-byte link to the
    // next directory and the tail. The link stays zero, which ends the chain after one directory.
    Bytes b(8 + 2 + entries.size() * 12 + 4 + tail, 0);
    b[0] = b[1] = little ? 'I' : 'M';
    put16(b, 2, 42, little);
    put32(b, 4, 8, little);
    put16(b, 8, std::uint16_t(entries.size()), little);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t e = 10 + i * 12;
        put16(b, e, std::uint16_t(entries[i][0]), little);
        put16(b, e + 2, std::uint16_t(entries[i][1]), little);
        put32(b, e + 4, entries[i][2], little);
        // A single 16-bit value sits in the first two bytes of the 4-byte value field. In
        // big-endian order 4 must read 00 04 00 00; writing it with put32 would give 00 00 00 04,
        // which a reader takes as 0.
        if (entries[i][1] == 3 && entries[i][2] == 1)
            put16(b, e + 8, std::uint16_t(entries[i][3]), little);
        else
            put32(b, e + 8, entries[i][3], little);
    }
    return b;
}

} // namespace

TEST(ImageIntegrity, EmptyIsNeverComplete)
{
    for (ImageFormat f : ImageFormat::allCases())
        EXPECT_FALSE(ImageIntegrity::isComplete({}, f)) << f.rawValue();
}

TEST(ImageIntegrity, PngMustReachTheEndChunk)
{
    const Bytes png = readCorpus("png/pngsuite/basn6a08.png");
    ASSERT_GT(png.size(), 100u);
    EXPECT_TRUE(ImageIntegrity::isComplete(png, ImageFormat::png));
    // Cut anywhere before the last byte of IEND's CRC: incomplete.
    for (std::size_t n = 0; n < png.size(); ++n)
        ASSERT_FALSE(ImageIntegrity::pngIsComplete(prefix(png, n))) << "cut at " << n;
    // Bytes after the end chunk are accepted, so the PNG check asks only whether the end was
    // reached, not whether the file stops there.
    Bytes trailing = png;
    trailing.insert(trailing.end(), {1, 2, 3});
    EXPECT_TRUE(ImageIntegrity::pngIsComplete(trailing));

    // A chunk length near 2^32 must not wrap around.
    Bytes hostile = prefix(png, 33);
    // The first 33 bytes are the 8-byte signature and the 25-byte IHDR chunk. Adding this length,
    // 0xFFFFFFF0, and 12 bytes of framing to offset 33 in 32 bits would wrap to 29, back inside
    // the 57-byte buffer.
    hostile.insert(hostile.end(), {0xFF, 0xFF, 0xFF, 0xF0, 'I', 'D', 'A', 'T'});
    hostile.resize(hostile.size() + 16, 0);
    EXPECT_FALSE(ImageIntegrity::pngIsComplete(hostile));
}

TEST(ImageIntegrity, JpegNeedsAnEndOfImageAfterTheScan)
{
    const Bytes jpeg = readCorpus("jpeg/testorig.jpg");
    ASSERT_GT(jpeg.size(), 1000u);
    EXPECT_TRUE(ImageIntegrity::jpegIsComplete(jpeg));
    EXPECT_FALSE(ImageIntegrity::jpegIsComplete(prefix(jpeg, jpeg.size() / 2)));
    EXPECT_FALSE(ImageIntegrity::jpegIsComplete(prefix(jpeg, jpeg.size() - 1)));
    EXPECT_FALSE(ImageIntegrity::jpegIsComplete(prefix(jpeg, 200))); // inside the header segments

    // The scan rows use a scan header of length 2, which covers just the length field itself, so
    // 0x11 is already scan data. In the last row the segment claims 65535 bytes, so the closing FF
    // D9 lies within the segment and must not count as the end marker.
    const struct
    {
        Bytes bytes;
        bool complete;
    } cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xD9}, true},                         // SOI + EOI
        {{0xFF, 0xD8, 0xFF, 0xD9, 0x00}, true},                   // trailing byte after EOI
        {{0xFF, 0xD8, 0xFF}, false},                              // too short
        {{0xFF, 0xD9, 0xFF, 0xD9}, false},                        // no SOI
        {{0xFF, 0xD8, 0x00, 0x00, 0xFF, 0xD9}, false},            // garbage where a marker belongs
        {{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0xFF, 0xD9}, true}, // EOI in the last two bytes
        {{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0xFF, 0xD0}, false}, // restart, no EOI
        {{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD9, 0x00, 0x00}, true}, // fill bytes
        {{0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0xFF, 0xD9}, false}, // segment length past the end
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageIntegrity::jpegIsComplete(c.bytes), c.complete) << ::testing::PrintToString(c.bytes);
}

TEST(ImageIntegrity, WebpFollowsTheRiffSize)
{
    // The RIFF size excludes the 8 bytes before its payload, so 1000 calls for 1008 bytes: 1007
    // fails, 1008 passes, and 1009 passes with one byte left over. The rest stays zero, so the
    // verdict cannot depend on real image chunks.
    Bytes webp(1007, 0);
    std::copy_n("RIFF", 4, webp.begin());
    put32(webp, 4, 1000, true);
    EXPECT_FALSE(ImageIntegrity::webpIsComplete(webp));
    webp.push_back(0);
    EXPECT_TRUE(ImageIntegrity::webpIsComplete(webp));
    webp.push_back(0);
    EXPECT_TRUE(ImageIntegrity::webpIsComplete(webp));
    EXPECT_FALSE(ImageIntegrity::webpIsComplete(prefix(webp, 11)));

    Bytes huge(12, 0);
    // In 32 bits, 0xFFFFFFFF + 8 wraps to 7, which a 12-byte buffer would seem to satisfy. The sum
    // has to be made in a wider type or avoided.
    put32(huge, 4, 0xFFFFFFFF, true);
    EXPECT_FALSE(ImageIntegrity::webpIsComplete(huge));
    EXPECT_TRUE(ImageIntegrity::webpIsComplete(readCorpus("metadata/RIFF.webp")));
}

TEST(ImageIntegrity, IsoMediaBoxesMustTileTheBuffer)
{
    const Bytes heic = readCorpus("heif/example.heic");
    ASSERT_GT(heic.size(), 1000u);
    EXPECT_TRUE(ImageIntegrity::isoMediaIsComplete(heic));
    EXPECT_FALSE(ImageIntegrity::isoMediaIsComplete(prefix(heic, heic.size() - 1)));
    // Four extra bytes are too few for another box header. Unlike PNG, JPEG and WebP, this format
    // gets no allowance for such leftovers.
    EXPECT_FALSE(ImageIntegrity::isoMediaIsComplete(cat({heic, Bytes(4, 0)})));

    // A 32-bit size of 1 means that the real size follows the type as a 64-bit number. Here it is
    // 0 then 16, exactly the 16 bytes that this longer header fills.
    Bytes large = box("mdat", 16);
    put32(large, 0, 1, false);
    put32(large, 8, 0, false);
    put32(large, 12, 16, false);

    // Two conditions are tested together: the boxes must end exactly at the buffer's end, and a
    // meta or mdat box must be among them. A size of 0 stretches a box to the end, so the 30 or 5
    // bytes behind such a header belong to it.
    const struct
    {
        const char *name;
        Bytes bytes;
        bool complete;
    } cases[] = {
        {"ftyp + meta", cat({box("ftyp", 16), box("meta", 20)}), true},
        {"no meta or mdat", cat({box("ftyp", 16), box("free", 8)}), false},
        {"last box size 0 is meta", cat({box("ftyp", 16), box("meta", 0), Bytes(30, 0)}), true},
        {"size 0 after an earlier mdat", cat({box("mdat", 12), box("free", 0), Bytes(5, 0)}), true},
        {"size 0 and no meta", cat({box("ftyp", 16), box("free", 0)}), false},
        {"64-bit size", cat({box("ftyp", 16), large}), true},
        {"64-bit size cut short", cat({box("ftyp", 16), prefix(large, 12)}), false},
        {"box smaller than its header", cat({box("meta", 8), box("mdat", 4)}), false},
        {"box past the end", cat({box("meta", 8), prefix(box("mdat", 64), 20)}), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageIntegrity::isoMediaIsComplete(c.bytes), c.complete) << c.name;

    // The 64-bit size is 2^64 - 1, the largest possible. Read as a signed number it would be -1,
    // and added to a nonzero offset it would wrap, so it must be refused before either can move
    // the position backwards.
    Bytes wraps = box("meta", 16);
    put32(wraps, 0, 1, false);
    put32(wraps, 8, 0xFFFFFFFF, false);
    put32(wraps, 12, 0xFFFFFFFF, false);
    EXPECT_FALSE(ImageIntegrity::isoMediaIsComplete(wraps));
}

TEST(ImageIntegrity, TiffStripsAndTilesMustLieInsideTheBuffer)
{
    // With three entries the image data starts at byte 50. Tags 273 and 279 carry strip offset and
    // length, 324 and 325 the same for tiles. A 16-byte tail makes 66 bytes in total, so a length
    // of 16 just fits and 17 does not.
    constexpr std::uint32_t kDataAt = 8 + 2 + 3 * 12 + 4;
    const auto strips = [](bool little, std::uint32_t length, std::size_t tail) {
        return tiff(little, {{256, 3, 1, 4}, {273, 4, 1, kDataAt}, {279, 4, 1, length}}, tail);
    };
    EXPECT_TRUE(ImageIntegrity::tiffIsComplete(strips(true, 16, 16)));
    EXPECT_TRUE(ImageIntegrity::tiffIsComplete(strips(false, 16, 16)));
    EXPECT_FALSE(ImageIntegrity::tiffIsComplete(strips(true, 17, 16))); // one byte past the end

    // Each refused row keeps its other offsets in range so that the named defect decides. With one
    // entry the data starts at 26, and offset 38 lies within the 42 bytes, leaving the absent byte
    // counts as the cause. The 64-byte text at 50 would end at 114, past 66.
    const struct
    {
        const char *name;
        Bytes bytes;
        bool complete;
    } cases[] = {
        {"offsets without byte counts", tiff(true, {{273, 4, 1, kDataAt - 12}}, 16), false},
        {"tiles", tiff(true, {{256, 3, 1, 4}, {324, 4, 1, kDataAt}, {325, 3, 1, 16}}, 16), true},
        {"tile counts differ", tiff(true, {{324, 4, 2, 0}, {325, 4, 1, 4}, {256, 3, 1, 1}}, 16), false},
        {"float offsets", tiff(true, {{273, 11, 1, kDataAt}, {279, 4, 1, 4}, {256, 3, 1, 1}}, 16), false},
        {"out-of-line value past the end", tiff(true, {{270, 2, 64, kDataAt}, {273, 4, 1, kDataAt},
                                                        {279, 4, 1, 4}}, 16), false},
        {"unknown type is exempt", tiff(true, {{999, 99, 1000, 0}, {273, 4, 1, kDataAt},
                                               {279, 4, 1, 4}}, 16), true},
        {"huge list count", tiff(true, {{256, 3, 1, 1}, {273, 4, 1u << 24, kDataAt}, {279, 4, 1, 4}}, 16),
         false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageIntegrity::tiffIsComplete(c.bytes), c.complete) << c.name;

    // Version 43 is accepted on these 8 bytes alone, although no directory follows, so the check
    // does not walk this variant's structure.
    Bytes bigTIFF = {'I', 'I', 43, 0, 8, 0, 0, 0};
    EXPECT_TRUE(ImageIntegrity::tiffIsComplete(bigTIFF));
    Bytes wrongVersion = {'I', 'I', 41, 0, 8, 0, 0, 0};
    EXPECT_FALSE(ImageIntegrity::tiffIsComplete(wrongVersion));
    Bytes ifdPastEnd = {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0};
    EXPECT_FALSE(ImageIntegrity::tiffIsComplete(ifdPastEnd));

    const Bytes real = readCorpus("metadata/ExifTool.tif");
    EXPECT_TRUE(ImageIntegrity::isComplete(real, ImageFormat::tiff));
    EXPECT_FALSE(ImageIntegrity::isComplete(prefix(real, real.size() - 1), ImageFormat::tiff));
}

TEST(ImageIntegrity, EveryCorpusFileSurvivesEveryTruncation)
{
    // No answer is asserted here: the check must simply never read outside the buffer (run
    // under the asan preset to make that visible).
    for (const char *file : {"png/pngsuite/basn0g01.png", "jpeg/testimgint.jpg", "heif/example.heic",
                             "metadata/ExifTool.tif", "metadata/BigTIFF.btf", "metadata/RIFF.webp"}) {
        const Bytes bytes = readCorpus(file);
        // The step grows with the file, which keeps it to at most 97 cuts: 970 bytes give a step
        // of 11 and 89 cuts. Each cut goes through every format, so the parsers also meet data
        // that is not theirs.
        for (std::size_t n = 0; n <= bytes.size(); n += 1 + bytes.size() / 97) {
            for (ImageFormat f : ImageFormat::allCases())
                (void)ImageIntegrity::isComplete(prefix(bytes, n), f);
        }
    }
}
