/*
 * Feeds image bytes, built in memory or read from a corpus, through load() and questions the
 * resulting source about its type, image count, properties, decoded images and thumbnails. Three
 * outcomes are kept apart: no source, a source that recognises its format but counts no images,
 * and a source whose images can be read. Orientation tests paint four coloured quadrants and read
 * back the corner pixels to learn which way the picture was turned; one test calls
 * OrientationTransform directly. Lossless files are compared pixel for pixel, lossy ones within a
 * tolerance. Tests that encode their own HEIC skip when the encoder returns no bytes.
 */
#include "support/ImageFixtures.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/imageio/ImageSource.h"
#include "platform/imageio/ImageSourceBase.h"
#include "platform/imageio/OrientationTransform.h"

#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <variant>

using namespace velmora::imageio;
using namespace velmora::imageio::test;

namespace {

// The view's length decides how much is copied, not a terminating zero. A view built with an
// explicit length therefore keeps zero bytes inside the text, as the JPEG 2000 and PSD entries
// below need.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// ISO-BMFF ftyp box with a major brand and compatible brands, then an empty meta box.
std::vector<std::uint8_t> ftyp(std::string_view major, std::initializer_list<std::string_view> compatible)
{
    // The fixed 16 bytes are box size, box type, major brand and minor version, 4 bytes each. Two
    // compatible brands give 16 + 8 = 24.
    const std::uint32_t size = 16 + 4 * std::uint32_t(compatible.size());
    // The size is a big-endian 32-bit number of which only the low byte is filled in, so the box
    // may hold at most 59 compatible brands (252 bytes); with 60 the size of 256 would be written
    // as 0.
    std::vector<std::uint8_t> out = {0, 0, 0, std::uint8_t(size)};
    // The last part is a zero minor version. Its length of 4 is spelled out because a view made
    // from the bare literal would be empty, and the brands would then start 4 bytes too early.
    for (std::string_view part : {std::string_view("ftyp"), major, std::string_view("\0\0\0\0", 4)})
        out.insert(out.end(), part.begin(), part.end());
    for (std::string_view brand : compatible)
        out.insert(out.end(), brand.begin(), brand.end());
    // This box is a bare 8-byte header that follows the ftyp box, so its length is not part of the
    // size computed above.
    const std::vector<std::uint8_t> meta = {0, 0, 0, 8, 'm', 'e', 't', 'a'};
    out.insert(out.end(), meta.begin(), meta.end());
    return out;
}

// Four solid quadrants, so corners survive lossy coding and resampling.
constexpr std::array<std::array<int, 3>, 4> kCornerColours = {
    {{230, 20, 20}, {20, 200, 30}, {30, 40, 220}, {240, 240, 60}}};
// The values are row * 2 + column. They index kCornerColours and match the number quadrants()
// computes for a pixel, so the order of the enum, the colours and that formula must change
// together.
enum Corner { TL, TR, BL, BR };

// The right and lower halves begin at width / 2 and height / 2. In a 6 x 4 image, pixel (3, 1)
// gives 0 + 1, the TR colour, and pixel (2, 2) gives 2 + 0, the BL colour.
Image quadrants(int width, int height)
{
    return makeImage(width, height, 3, 8, [&](int x, int y, int c) {
        const int corner = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
        return kCornerColours[corner][c];
    });
}

// Tells which stored quadrant is now visible at the given corner, by finding the nearest palette
// colour to that one pixel. Returns -1 if no colour is close enough, which equals no Corner value
// and so fails a comparison with one.
int cornerAt(const Image &image, Corner where)
{
    const int x = (where == TR || where == BR) ? image.width - 1 : 0;
    const int y = (where == BL || where == BR) ? image.height - 1 : 0;
    // The starting distance lies above any sum that three 8-bit channels can give (765), so the
    // first colour is always taken as the first candidate.
    int best = -1, bestDistance = 1 << 30;
    for (int corner = 0; corner < 4; ++corner) {
        int distance = 0;
        for (int c = 0; c < 3; ++c)
            distance += std::abs(int(sampleAt(image, x, y, c)) - kCornerColours[corner][c]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = corner;
        }
    }
    // The distance is summed over three channels. The two closest palette colours, TL and BR, are
    // 10 + 220 + 40 = 270 apart, so a pixel within 60 of one cannot be near another, while coding
    // noise is still tolerated.
    return bestDistance < 60 ? best : -1;
}

} // namespace

// Detection has to rest on the bytes, since load() is given no file name. Real files are tried
// first, then small crafted headers for brands and signatures, including input that must yield no
// source.
TEST(ImageSourceType, IdentifiesFormatsFromContent)
{
    const struct
    {
        const char *file;
        const char *type;
    } files[] = {
        {"png/pngsuite/basn2c08.png", "public.png"},
        {"metadata/ExifTool.jpg", "public.jpeg"},
        {"metadata/RIFF.webp", "org.webmproject.webp"},
        {"heif/example.heic", "public.heic"},
        {"heif/example.avif", "public.avif"},
        {"metadata/ExifTool.tif", "public.tiff"},
        {"metadata/BigTIFF.btf", "public.tiff"},
        {"metadata/GIF.gif", "com.compuserve.gif"},
        {"jpeg/shira_bird8.bmp", "com.microsoft.bmp"},
        {"metadata/QuickTime.heic", "public.heic"},
        {"metadata/PNG.png", "public.png"},
    };
    for (const auto &entry : files) {
        const auto source = load(readFile(corpusPath(entry.file)));
        ASSERT_TRUE(source) << entry.file;
        EXPECT_EQ(source->typeIdentifier(), entry.type) << entry.file;
    }
    // Every camera and editor file of the metadata corpus, by its extension.
    const std::map<std::string, std::string> byExtension = {
        {".jpg", "public.jpeg"},
        {".tif", "public.tiff"},
        {".btf", "public.tiff"},
        {".png", "public.png"},
        {".gif", "com.compuserve.gif"},
        {".heic", "public.heic"},
        {".webp", "org.webmproject.webp"},
    };
    // at() throws for an extension that is not in the map, so a corpus file of a new kind fails
    // the test until its type is added above.
    for (const auto &path : corpusFiles("metadata")) {
        const auto source = load(readFile(path));
        ASSERT_TRUE(source) << path;
        EXPECT_EQ(source->typeIdentifier(), byExtension.at(path.extension().string())) << path;
    }

    const struct
    {
        const char *name;
        // The HEIF entries show that the brand mif1 alone names no codec: with only mif1 and miaf
        // the type stays public.heif, while heix, hevc or avif among the compatible brands decides
        // between HEIC and AVIF. Most entries are headers without image data, so identification
        // cannot depend on a successful decode.
        std::vector<std::uint8_t> bytes;
        const char *type; // nullptr: no source
    } crafted[] = {
        {"HEIF without HEVC brand", ftyp("mif1", {"mif1", "miaf"}), "public.heif"},
        {"HEVC brand among compatibles", ftyp("mif1", {"mif1", "heix"}), "public.heic"},
        {"image sequence", ftyp("msf1", {"msf1", "hevc"}), "public.heic"},
        {"AVIF sequence", ftyp("avis", {"avis", "msf1"}), "public.avif"},
        {"AVIF declared as compatible only", ftyp("mif1", {"mif1", "avif"}), "public.avif"},
        {"MP4 video", ftyp("isom", {"isom", "mp41"}), nullptr},
        {"JPEG 2000 file",
            bytesOf(std::string_view("\0\0\0\x0cjP  \r\n\x87\n\0\0\0\x14"
                                     "ftypjp2 ",
                24)),
            "public.jpeg-2000"},
        {"JPEG 2000 codestream", {0xff, 0x4f, 0xff, 0x51, 0, 0x2f, 0, 0}, "public.jpeg-2000"},
        {"ICO", {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x68, 4, 0, 0, 22, 0, 0, 0},
            "com.microsoft.ico"},
        {"PSD", bytesOf(std::string_view("8BPS\0\x01\0\0\0\0\0\0\0\x03", 14)), "com.adobe.photoshop-image"},
        {"classic TIFF big-endian", {'M', 'M', 0, 42, 0, 0, 0, 8}, "public.tiff"},
        {"BigTIFF little-endian", {'I', 'I', 43, 0, 8, 0, 0, 0}, "public.tiff"},
        {"RIFF that is no WebP", bytesOf("RIFF\x24\0\0\0WAVEfmt "), nullptr},
        {"text", bytesOf("hello, this is no image at all"), nullptr},
        {"empty", {}, nullptr},
        {"PNG signature cut short", {0x89, 'P', 'N', 'G'}, nullptr},
        {"ftyp box cut short", {0, 0, 0x2d, 0x1c, 'f', 't', 'y', 'p', '>'}, nullptr},
    };
    for (const auto &entry : crafted) {
        const auto source = load(entry.bytes);
        // Without an expected type load() itself must fail. Going on to the next entry is needed
        // because there is no source to ask for an identifier.
        if (!entry.type) {
            EXPECT_FALSE(source) << entry.name;
            continue;
        }
        ASSERT_TRUE(source) << entry.name;
        EXPECT_EQ(source->typeIdentifier(), entry.type) << entry.name;
    }
}

// A GIF is recognised but not decoded. It still gets a source, so callers can learn the type, and
// the failure appears only when an image or its properties are requested.
TEST(ImageSourceType, ForeignFormatsOfferNoImages)
{
    const auto gif = load(readFile(corpusPath("metadata/GIF.gif")));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->count(), 0u);
    const auto properties = gif->properties(0);
    ASSERT_FALSE(properties);
    // The error kind lets code tell an unsupported format from other failures, and the description
    // carries the type identifier of the file.
    EXPECT_EQ(properties.error().kind, DecodeError::unsupported);
    EXPECT_EQ(properties.error().describe(), "unsupported: com.compuserve.gif images are not read");
    EXPECT_FALSE(gif->createImage(0));
    EXPECT_FALSE(gif->createThumbnail(0, 16, true));
}

TEST(ImageSourceCount, CountsFramesPagesAndImages)
{
    const Image rgba =
        makeImage(4, 3, 4, 8, [](int x, int y, int c) { return (x * 40 + y * 7 + c * 60) % 256; });
    std::vector<Image> frames;
    // Colours differ by 90 between successive frames, so a frame returned under the wrong index is
    // noticed. Alpha falls from 255 at x = 0 to 185 at x = 7, which makes the frames partly
    // transparent.
    for (int i = 0; i < 3; ++i)
        frames.push_back(makeImage(8, 8, 4, 8,
            [i](int x, int, int c) { return c == 3 ? 255 - x * 10 : (x * 30 + i * 90 + c) % 256; }));
    TIFFPage page {.image = makeImage(5, 4, 3, 8, [](int x, int y, int c) { return x + y + c; })};
    TIFFPage pageWithSubIfd = page;
    // Only the first of the three pages gets a SubIFD. If it were counted as a page, the expected
    // total of 3 would become 4.
    pageWithSubIfd.withSubIfd = true;

    // acTL after the first IDAT does not make an animation.
    std::vector<std::uint8_t> lateActl;
    lateActl = encodePNG(rgba, {.chunks = {{"acTL", {0, 0, 0, 5, 0, 0, 0, 0}, true}}});
    std::vector<std::uint8_t> brokenHeader = encodePNG(rgba);
    // A PNG starts with an 8-byte signature and the 4-byte length of the first chunk, so the
    // chunk's type begins at offset 12. The signature stays intact and the file is still
    // recognised as PNG.
    brokenHeader[12] = 'X'; // IHDR renamed

    // Rows 0, 4 and 6 are loaded again by index after the loop, so new rows belong at the end, or
    // those indices must be adjusted.
    const struct
    {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::size_t count;
    } cases[] = {
        {"APNG", encodeApng(rgba, 3), 3},
        {"still PNG", encodePNG(rgba), 1},
        {"acTL after IDAT", lateActl, 1},
        {"PNG without IHDR", brokenHeader, 0},
        {"animated WebP", encodeAnimatedWebP(frames), 3},
        {"still WebP", encodeWebP(rgba), 1},
        {"three-page TIFF with a SubIFD", encodeTIFF({pageWithSubIfd, page, page}), 3},
        {"two-image HEIC", readFile(corpusPath("heif/example.heic")), 2},
        {"JPEG", readFile(corpusPath("jpeg/testorig.jpg")), 1},
        {"JPEG without SOF", std::vector<std::uint8_t> {0xff, 0xd8, 0xff, 0xd9}, 0},
    };
    for (const auto &entry : cases) {
        const auto source = load(entry.bytes);
        // This must hold even for the rows with a count of 0: a header without image dimensions
        // gives a source with nothing in it, not a failed load.
        ASSERT_TRUE(source) << entry.name;
        EXPECT_EQ(source->count(), entry.count) << entry.name;
    }

    // Every counted image is there to read.
    const auto apng = load(cases[0].bytes);
    const auto decoded = apng->createImage(0);
    ASSERT_TRUE(decoded);
    // The first frame of the animation has to equal the still picture it was made from, byte for
    // byte.
    EXPECT_EQ(decoded->pixels, rgba.pixels);
    const auto webp = load(cases[4].bytes);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto frame = webp->createImage(i);
        ASSERT_TRUE(frame) << i;
        // Because the frames are partly transparent, equality also requires that createImage()
        // leaves the colours unmultiplied by alpha, unlike the thumbnails tested further down.
        EXPECT_EQ(frame->pixels, frames[i].pixels) << "frame " << i;
    }
    // Indices run from 0 to count - 1. The index equal to the count must give a failed result.
    EXPECT_FALSE(webp->createImage(3));
    const auto tiff = load(cases[6].bytes);
    ASSERT_TRUE(tiff->createImage(2));
    EXPECT_EQ(tiff->createImage(2)->pixels, page.image.pixels);
    EXPECT_FALSE(tiff->createImage(3));
}

TEST(ImageSourceProperties, ReadsCorpusMetadata)
{
    // Loads a corpus file and returns the properties of its first image. Failures are recorded
    // with EXPECT, since the ASSERT macros return without a value and cannot be used in a lambda
    // that returns one. Empty properties are then handed back, so the remaining checks still run.
    auto props = [](const char *file) {
        const auto source = load(readFile(corpusPath(file)));
        EXPECT_TRUE(source) << file;
        if (!source)
            return ImageProperties {};
        auto p = source->properties(0);
        EXPECT_TRUE(p) << file << ": " << (p ? "" : p.error().describe());
        return p.value_or(ImageProperties {});
    };
    // Exiv2 reports a missing key by returning end(). Both iterators must come from the same
    // container, which is why the properties are passed in as one object and not fetched twice.
    auto hasExif = [](const ImageProperties &p, const char *key) {
        return p.metadata.exif.findKey(Exiv2::ExifKey(key)) != p.metadata.exif.end();
    };

    // JFIF says 144 dpi, EXIF 72: the JFIF header describes the JPEG itself and wins.
    const ImageProperties exifTool = props("metadata/ExifTool.jpg");
    EXPECT_EQ(exifTool.pixelWidth, 8);
    EXPECT_EQ(exifTool.dpiWidth, 144.0);
    EXPECT_EQ(exifTool.orientation, 1);
    EXPECT_EQ(exifTool.iccProfile.size(), 560u);
    EXPECT_FALSE(exifTool.metadata.iptc.empty());
    EXPECT_FALSE(exifTool.metadata.xmp.empty());
    EXPECT_TRUE(hasExif(exifTool, "Exif.Image.Make"));
    // Entries about the embedded preview are left out of the metadata, though the file's other
    // EXIF tags are kept.
    EXPECT_FALSE(hasExif(exifTool, "Exif.Thumbnail.JPEGInterchangeFormat"));

    const ImageProperties tif = props("metadata/ExifTool.tif");
    EXPECT_EQ(tif.pixelWidth, 160);
    EXPECT_EQ(tif.pixelHeight, 120);
    EXPECT_EQ(tif.dpiWidth, 180.0);
    // A missing orientation stays empty and is not reported as 1, so a caller can tell "not
    // stated" from "stated as upright", as in the JPEG above.
    EXPECT_FALSE(tif.orientation);
    EXPECT_EQ(tif.iccProfile.size(), 3144u);
    EXPECT_FALSE(tif.metadata.iptc.empty()); // from the IPTC tag, moved out of the EXIF container
    // Compression is the exception among the tags on pixel storage: it is kept, while those in the
    // list below are removed.
    EXPECT_TRUE(hasExif(tif, "Exif.Image.Compression"));
    // These tags describe how this file lays out its pixels, or hold the ICC and IPTC blocks that
    // are already available in fields of their own. Carried over to a newly written image they
    // could contradict it.
    for (const char *layout : {"Exif.Image.StripOffsets", "Exif.Image.StripByteCounts",
             "Exif.Image.BitsPerSample", "Exif.Image.ImageWidth", "Exif.Image.PhotometricInterpretation",
             "Exif.Image.SamplesPerPixel", "Exif.Image.InterColorProfile", "Exif.Image.IPTCNAA",
             "Exif.Image.NewSubfileType", "Exif.Image.RowsPerStrip", "Exif.Image.PlanarConfiguration"})
        EXPECT_FALSE(hasExif(tif, layout)) << layout;

    const ImageProperties gps = props("metadata/GPS.jpg");
    EXPECT_TRUE(hasExif(gps, "Exif.GPSInfo.GPSLatitude"));
    EXPECT_EQ(gps.dpiWidth, 300.0);
    EXPECT_FALSE(hasExif(gps, "Exif.Thumbnail.Compression"));

    const ImageProperties iptc = props("metadata/IPTC.jpg");
    EXPECT_NE(
        iptc.metadata.iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Keywords")), iptc.metadata.iptc.end());
    EXPECT_FALSE(iptc.orientation);
    EXPECT_EQ(iptc.dpiWidth, 72.0);

    // A named object is needed here because the key lookup and end() must refer to the same
    // container; two calls of props() would compare iterators of different ones.
    const ImageProperties xmp = props("metadata/XMP.jpg");
    EXPECT_NE(xmp.metadata.xmp.findKey(Exiv2::XmpKey("Xmp.dc.creator")), xmp.metadata.xmp.end());

    EXPECT_FALSE(props("metadata/PNG.png").metadata.xmp.empty());
    const ImageProperties webp = props("metadata/RIFF.webp");
    EXPECT_FALSE(webp.metadata.xmp.empty());
    EXPECT_EQ(webp.dpiWidth, 72.0);
    EXPECT_TRUE(webp.hasAlpha);
    EXPECT_EQ(props("metadata/Canon.jpg").dpiWidth, 180.0);

    // HEIF images report 1 because their rotation is already applied when they are read; the
    // upright test below checks this with a rotated file.
    EXPECT_EQ(props("metadata/QuickTime.heic").orientation, 1);
    const ImageProperties heic = props("heif/example.heic");
    EXPECT_EQ(heic.orientation, 1);
    EXPECT_EQ(heic.pixelWidth, 1280);
    EXPECT_EQ(heic.pixelHeight, 854);

    const ImageProperties plain = props("jpeg/testorig.jpg");
    EXPECT_FALSE(plain.orientation);
    EXPECT_FALSE(plain.dpiWidth); // JFIF unit 0 is an aspect ratio, not a density
    EXPECT_TRUE(plain.metadata.empty());

    const ImageProperties deep = props("png/pngsuite/basn6a16.png");
    EXPECT_EQ(deep.depth, 16);
    EXPECT_TRUE(deep.hasAlpha);
    const ImageProperties palette = props("png/pngsuite/ftbbn3p08.png");
    EXPECT_TRUE(palette.hasAlpha); // tRNS
    // A palette image reports the model of its palette entries, not a separate indexed model.
    EXPECT_EQ(palette.colorModel, ColorModel::rgb);
    EXPECT_EQ(props("png/pngsuite/basn0g04.png").colorModel, ColorModel::gray);
}

// Each format states density in its own unit, and the properties always have to come out in dots
// per inch. The greyscale input also serves to check the reported colour model.
TEST(ImageSourceProperties, ReadsDensityUnits)
{
    const Image grey = makeImage(4, 4, 1, 8, [](int x, int, int) { return x * 60; });
    // 5669 pixels per metre is 143.99 dpi.
    auto png = load(encodePNG(grey, {.pixelsPerMetre = 5669}))->properties(0);
    // Two things can be missing: the properties as a whole and the density within them. Both are
    // checked before the values are dereferenced.
    ASSERT_TRUE(png && png->dpiWidth);
    EXPECT_NEAR(*png->dpiWidth, 143.99, 0.01);
    EXPECT_NEAR(*png->dpiHeight, 143.99, 0.01);

    // Unit 2 in a JFIF header means dots per centimetre, so 100 * 2.54 = 254 and 50 * 2.54 = 127.
    // The two axes differ so that swapping them would be noticed.
    auto dpcm = load(encodeJPEG(grey, {.densityUnit = 2, .xDensity = 100, .yDensity = 50}))->properties(0);
    ASSERT_TRUE(dpcm && dpcm->dpiWidth);
    EXPECT_DOUBLE_EQ(*dpcm->dpiWidth, 254.0);
    EXPECT_DOUBLE_EQ(*dpcm->dpiHeight, 127.0);
    EXPECT_EQ(dpcm->colorModel, ColorModel::gray);

    // Resolution unit 3 is the centimetre in TIFF, so 100 becomes 254 dpi. Photometric 1 marks
    // grey samples where 0 is black.
    TIFFPage page {.image = grey, .photometric = 1, .orientation = 6, .resolution = 100, .resolutionUnit = 3};
    auto tiff = load(encodeTIFF({page}))->properties(0);
    ASSERT_TRUE(tiff && tiff->dpiWidth);
    EXPECT_NEAR(*tiff->dpiWidth, 254.0, 1e-3);
    EXPECT_EQ(tiff->orientation, 6);
    EXPECT_EQ(tiff->colorModel, ColorModel::gray);

    // EXIF resolution stands in when the format's own header has none.
    Exiv2::ExifData exif;
    exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
    // Unit 2 is the inch, so the value of 300 needs no conversion.
    exif["Exif.Image.ResolutionUnit"] = std::uint16_t(2);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
    // No pixelsPerMetre is given, which leaves the EXIF block as the only source of a density. The
    // chunk takes the encoded block as it is, starting with its TIFF header.
    auto exifPNG =
        load(encodePNG(grey, {.chunks = {{"eXIf", std::vector<std::uint8_t>(blob.begin(), blob.end())}}}))
            ->properties(0);
    ASSERT_TRUE(exifPNG && exifPNG->dpiWidth);
    EXPECT_DOUBLE_EQ(*exifPNG->dpiWidth, 300.0);
}

TEST(ImageSourceProperties, HeifIsUprightWithoutOrientationTag)
{
    const Image stored = quadrants(64, 32);
    // The rotation is stated twice, in the HEIF transform and in the EXIF block. Only one of them
    // may take effect, or the picture would be turned too far.
    const std::vector<std::uint8_t> heic = encodeHEIC(stored, 6, exifWithOrientation(6));
    // An empty result means that no HEVC encoder is available in this build of libheif, so there
    // is nothing to test and the case is skipped, not failed.
    if (heic.empty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    const auto source = load(heic);
    ASSERT_TRUE(source);
    const auto props = source->properties(0);
    ASSERT_TRUE(props);
    EXPECT_EQ(props->orientation, 1);
    EXPECT_EQ(props->pixelWidth, 32); // turned by irot
    EXPECT_EQ(props->pixelHeight, 64);
    // Finding Make proves that the EXIF block was read. The missing Orientation below therefore
    // means that the tag was removed, not that the metadata was lost.
    EXPECT_TRUE(
        props->metadata.exif.findKey(Exiv2::ExifKey("Exif.Image.Make")) != props->metadata.exif.end());
    EXPECT_TRUE(
        props->metadata.exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) == props->metadata.exif.end());

    const auto image = source->createImage(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 64);
    // Orientation 6 shows the stored left column as the top row: stored bottom-left is now top-left.
    EXPECT_EQ(cornerAt(*image, TL), BL);
    EXPECT_EQ(cornerAt(*image, TR), TL);
    EXPECT_EQ(cornerAt(*image, BR), TR);
    const auto thumbnail = source->createThumbnail(0, 16, true);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 8);
    EXPECT_EQ(thumbnail->height, 16);
    // The thumbnail was requested with the transform switched on and must still match the full
    // image. A second turn by orientation 6 would bring the stored BR colour to this corner.
    EXPECT_EQ(cornerAt(*thumbnail, TL), BL);
}

// createImageForReencoding() gives either the coded YCbCr planes or an ordinary decoded image.
// Planes save a colour conversion, but they may be used only if no rotation, mirroring, alpha or
// other step would be skipped.
TEST(ImageSourceReencoding, HeicGivesItsCodedPlanesOnlyWhenNothingElseIsNeeded)
{
    // libheif codes images under 64 pixels a side as a grid of one padded tile.
    const Image stored = quadrants(128, 64);
    const std::vector<std::uint8_t> plain = encodeHEIC(stored, 1, {});
    if (plain.empty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    const std::vector<std::uint8_t> icc =
        load(readFile(corpusPath("metadata/ExifTool.jpg")))->properties(0)->iccProfile;
    // The size is checked first because the next line reads bytes 16 to 19. That is where an ICC
    // header names its colour space, which must be RGB for the profile to suit the images tagged
    // with it.
    ASSERT_GT(icc.size(), 20u);
    ASSERT_EQ(std::string(icc.begin() + 16, icc.begin() + 20), "RGB ");
    // Alpha rises from 0 at the left edge to 254 at x = 127, so it carries real transparency that
    // the colour planes alone could not express.
    Image withAlpha =
        makeImage(128, 64, 4, 8, [](int x, int, int c) { return c == 3 ? unsigned(x * 2) : 128u; });

    // What each file gives: its planes (with the profile that describes them), or a decoded image
    // with everything the planes would skip applied.
    const struct
    {
        const char *name;
        std::vector<std::uint8_t> file;
        bool planes;
        // Size of the result after any transform, so the rotated 128 x 64 picture is listed as 64
        // x 128.
        int width, height;
    } cases[] = {
        {"untransformed", plain, true, 128, 64},
        {"ICC-tagged", encodeHEIC(stored, 1, {}, icc), true, 128, 64},
        {"rotated (irot)", encodeHEIC(stored, 6, {}), false, 64, 128},
        {"mirrored (imir)", encodeHEIC(stored, 2, {}), false, 128, 64},
        {"with alpha", encodeHEIC(withAlpha, 1, {}), false, 128, 64},
        {"a grid of one padded tile", encodeHEIC(quadrants(64, 32), 1, {}), false, 64, 32},
        // Limited-range samples with no stated matrix: not what the HEIC encoder writes.
        {"two images, limited range", readFile(corpusPath("heif/example.heic")), false, 1280, 854},
        {"PNG", encodePNG(stored), false, 128, 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = load(c.file);
        ASSERT_TRUE(source);
        const auto decoded = source->createImageForReencoding(0);
        ASSERT_TRUE(decoded);
        // This must stay an ASSERT: std::get below throws if the variant holds the other
        // alternative.
        ASSERT_EQ(std::holds_alternative<PlanarImage>(*decoded), c.planes);
        const auto image = source->createImage(0);
        ASSERT_TRUE(image);
        if (!c.planes) {
            const Image &same = std::get<Image>(*decoded);
            EXPECT_EQ(same.width, c.width);
            EXPECT_EQ(same.height, c.height);
            // The fallback has to be the same picture createImage() gives, so a caller loses
            // nothing when planes are refused.
            EXPECT_EQ(same.pixels, image->pixels);
            continue;
        }
        const PlanarImage &planar = std::get<PlanarImage>(*decoded);
        EXPECT_EQ(planar.width, c.width);
        EXPECT_EQ(planar.height, c.height);
        EXPECT_EQ(planar.iccProfile, image->iccProfile);
        // The planes are the picture libheif turns into RGB: BT.601 full range, each chroma sample
        // shared by a 2 x 2 block.
        int yStride = 0, cbStride = 0, crStride = 0;
        // Each plane has its own stride in bytes, which may exceed the row's width because of
        // padding. Rows must be addressed through it, not through the image width.
        const std::uint8_t *y = heif_image_get_plane_readonly(planar.planes.get(), heif_channel_Y, &yStride);
        const std::uint8_t *cb =
            heif_image_get_plane_readonly(planar.planes.get(), heif_channel_Cb, &cbStride);
        const std::uint8_t *cr =
            heif_image_get_plane_readonly(planar.planes.get(), heif_channel_Cr, &crStride);
        ASSERT_TRUE(y && cb && cr);
        for (int py = 0; py < planar.height; ++py)
            for (int px = 0; px < planar.width; ++px) {
                // Integer division maps a pixel to its shared chroma sample: (7, 5) reads column 3
                // of row 2. Chroma is stored around 128, so that is subtracted to get signed
                // values.
                const double l = y[py * yStride + px], u = cb[py / 2 * cbStride + px / 2] - 128.0,
                             v = cr[py / 2 * crStride + px / 2] - 128.0;
                const double rgb[3] = {l + 1.402 * v, l - 0.344136 * u - 0.714136 * v, l + 1.772 * u};
                // The formula can leave the 8-bit range, as with l = 240 and v = 40, where red is
                // about 296, so results are clamped before comparing. The margin of 2 allows for
                // rounding in the decoder.
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(std::clamp(rgb[ch], 0.0, 255.0), sampleAt(*image, px, py, ch), 2.0)
                        << px << "," << py << " channel " << ch;
            }
    }
}

TEST(ImageSourceDecode, HeicDecodesTheSameOnAnyNumberOfThreads)
{
    // Tall enough for many rows of coding blocks, which decode side by side (wavefront).
    const Image stored = makeImage(192, 720, 3, 8,
        [](int x, int y, int c) { return unsigned((x * (c + 1) + y * (3 - c) + (x * y) % 17) & 0xff); });
    const std::vector<std::uint8_t> heic = encodeHEIC(stored, 1, {});
    if (heic.empty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    // Loads the file afresh for each run, so no result of an earlier decode can be reused, and
    // puts the override back to 0 before returning so that the chosen count does not carry over to
    // later work.
    const auto decodeOn = [&](int processors) {
        velmora::dispatch::setActiveProcessorCountOverride(processors);
        auto image = load(heic)->createImage(0);
        velmora::dispatch::setActiveProcessorCountOverride(0);
        // A failed decode turns into an empty vector, which the size check on the first run tells
        // apart from a real picture.
        return image ? image->pixels : std::vector<std::uint8_t> {};
    };
    // The single-processor result is the reference. Its size is asserted because otherwise a
    // decode that fails on every count would compare empty with empty and pass.
    const auto one = decodeOn(1);
    ASSERT_EQ(one.size(), stored.pixels.size());
    for (const int processors : {2, 8, 15})
        EXPECT_EQ(decodeOn(processors), one) << processors << " processors";
}

TEST(ImageSourceThumbnail, AppliesEveryOrientation)
{
    // Where each stored corner ends up when displayed, per EXIF orientation (displayed TL, TR, BL, BR).
    const std::array<std::array<int, 4>, 9> shown = {{
        {},
        {TL, TR, BL, BR},
        {TR, TL, BR, BL},
        {BR, BL, TR, TL},
        {BL, BR, TL, TR},
        {TL, BL, TR, BR},
        {BL, TL, BR, TR},
        {BR, TR, BL, TL},
        {TR, BR, TL, BL},
    }};
    // The small picture goes into a lossless PNG whose thumbnail needs no scaling. The larger one
    // goes into a JPEG that is halved, so its quadrants must be big enough to survive lossy
    // coding. Both have sides in the ratio 3 : 2.
    const Image stored = quadrants(6, 4);
    const Image bigger = quadrants(48, 32);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::vector<std::uint8_t> exif = exifWithOrientation(orientation);
        const struct
        {
            const char *kind;
            std::vector<std::uint8_t> bytes;
            std::int64_t maxPixelSize;
            int longSide;
        } files[] = {
            {"PNG", encodePNG(stored, {.chunks = {{"eXIf", exif}}}), 6, 6},
            {"JPEG", encodeJPEG(bigger, {.exif = exif}), 24, 24},
        };
        for (const auto &file : files) {
            SCOPED_TRACE(std::string(file.kind) + " orientation " + std::to_string(orientation));
            const auto source = load(file.bytes);
            ASSERT_TRUE(source);
            // For PNG and JPEG the stored orientation is reported unchanged, and turning the
            // picture is left to createThumbnail().
            EXPECT_EQ(source->properties(0)->orientation, orientation);
            const auto upright = source->createThumbnail(0, file.maxPixelSize, true);
            ASSERT_TRUE(upright);
            // Orientations 5 to 8 exchange width and height. The JPEG with a long side of 24 then
            // becomes 16 x 24 instead of 24 x 16.
            const bool swapped = orientation >= 5;
            EXPECT_EQ(upright->width, swapped ? file.longSide * 2 / 3 : file.longSide);
            EXPECT_EQ(upright->height, swapped ? file.longSide : file.longSide * 2 / 3);
            // For orientation 6 the row reads BL, TL, BR, TR: the colour stored at the bottom left
            // must appear at the top left.
            EXPECT_EQ(cornerAt(*upright, TL), shown[orientation][0]);
            EXPECT_EQ(cornerAt(*upright, TR), shown[orientation][1]);
            EXPECT_EQ(cornerAt(*upright, BL), shown[orientation][2]);
            EXPECT_EQ(cornerAt(*upright, BR), shown[orientation][3]);
            // Without the transform the thumbnail keeps the stored layout.
            const auto asStored = source->createThumbnail(0, file.maxPixelSize, false);
            ASSERT_TRUE(asStored);
            EXPECT_EQ(asStored->width, file.longSide);
            EXPECT_EQ(cornerAt(*asStored, TL), TL);
        }
    }
    // Out-of-range orientations count as 1.
    for (int odd : {0, 9, 300}) {
        const auto source = load(encodePNG(stored, {.chunks = {{"eXIf", exifWithOrientation(odd)}}}));
        const auto thumbnail = source->createThumbnail(0, 6, true);
        ASSERT_TRUE(thumbnail);
        // With a limit of 6 the 6 x 4 picture is not scaled, so the pixels must match the stored
        // ones exactly.
        EXPECT_EQ(thumbnail->pixels, stored.pixels) << odd;
    }
}

TEST(ImageSourceThumbnail, OrientationKeepsEveryPixelLayout)
{
    // Each pixel holds its stored position; every layout must move pixels exactly like RGB does
    // (the layout the corner test above checks against the EXIF table).
    auto positions = [](int channels, int bits) {
        // Channel 0 holds y * 5 + x, which runs from 0 to 14 and is unique for each pixel. The
        // largest value in any channel is 14 * 4 = 56, so the modulo changes nothing and 8-bit and
        // 16-bit images hold equal numbers.
        return makeImage(5, 3, channels, bits, [&](int x, int y, int c) { return (y * 5 + x) * (c + 1) % (bits == 16 ? 65536 : 256); });
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const Image reference = OrientationTransform::apply(positions(3, 8), orientation);
        for (int channels = 1; channels <= 4; ++channels)
            for (int bits : {8, 16}) {
                const Image turned = OrientationTransform::apply(positions(channels, bits), orientation);
                ASSERT_EQ(turned.width, reference.width);
                ASSERT_EQ(turned.height, reference.height);
                // Comparing channel 0 is enough to identify where a pixel came from, and it is the
                // one channel that the layouts with 1 to 4 channels have in common.
                for (int y = 0; y < turned.height; ++y)
                    for (int x = 0; x < turned.width; ++x)
                        ASSERT_EQ(sampleAt(turned, x, y, 0), sampleAt(reference, x, y, 0))
                            << orientation << " " << channels << "×" << bits;
            }
    }
}

TEST(ImageSourceThumbnail, SizesLayoutAndAlpha)
{
    const struct
    {
        int width, height;
        std::int64_t maxPixelSize;
        int expectedWidth, expectedHeight;
    } sizes[] = {
        {300, 200, 100, 100, 67}, // 66.67 rounds up
        {200, 300, 100, 67, 100},
        {300, 200, 1000, 300, 200}, // never enlarges
        {300, 200, 300, 300, 200},
        {1, 400, 10, 1, 10}, // the short side stays at least 1
        {401, 1, 100, 100, 1},
    };
    // Some rows need rounding: 200 * 100 / 300 = 66.67 becomes 67, while 400 x 1 scaled to a long
    // side of 10 would leave a short side of 0.025, which is raised to 1.
    for (const auto &s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " → "
            + std::to_string(s.maxPixelSize));
        const auto source = load(encodePNG(
            makeImage(s.width, s.height, 3, 8, [](int x, int y, int c) { return (x + y + c) % 256; })));
        const auto thumbnail = source->createThumbnail(0, s.maxPixelSize, true);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width, s.expectedWidth);
        EXPECT_EQ(thumbnail->height, s.expectedHeight);
    }
    const auto anySource = load(encodePNG(makeImage(4, 4, 3, 8, [](int, int, int) { return 0; })));
    // A limit of 0 leaves no valid size and must fail, not produce an empty image.
    EXPECT_FALSE(anySource->createThumbnail(0, 0, true));

    // 16-bit straight RGBA becomes 8-bit premultiplied; grey stays grey; the ICC profile stays.
    const Image deep =
        makeImage(8, 8, 4, 16, [](int, int, int c) { return c == 3 ? 32896 : (c == 0 ? 65535 : 0); });
    // The limit equals the image size, so only the conversion of depth and alpha is at work and no
    // resampling blurs the expected values.
    const auto premultiplied = load(encodePNG(deep))->createThumbnail(0, 8, true);
    ASSERT_TRUE(premultiplied);
    EXPECT_EQ(premultiplied->bitsPerComponent, 8);
    EXPECT_EQ(premultiplied->channels, 4);
    EXPECT_TRUE(premultiplied->premultiplied);
    EXPECT_EQ(sampleAt(*premultiplied, 3, 3, 0), 128u);
    EXPECT_EQ(sampleAt(*premultiplied, 3, 3, 3), 128u);

    const auto grey = load(readFile(corpusPath("png/pngsuite/basn0g16.png")))->createThumbnail(0, 16, true);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->channels, 1);
    EXPECT_EQ(grey->width, 16);

    const auto withProfile = load(readFile(corpusPath("jpeg/monkey16.png")));
    const auto profiled = withProfile->createThumbnail(0, 50, true);
    ASSERT_TRUE(profiled);
    EXPECT_EQ(profiled->iccProfile, withProfile->properties(0)->iccProfile);
    // Needed besides the comparison above, since two empty profiles would be equal as well.
    EXPECT_FALSE(profiled->iccProfile.empty());
}

TEST(ImageSourceThumbnail, ShrinkOnLoadMatchesFullDecode)
{
    // A smooth photo-like JPEG: DCT and WebP scaling must only speed things up, not change the picture.
    const Image photo = makeImage(1600, 1200, 3, 8, [](int x, int y, int c) {
        return int(127 + 100 * std::sin(x / (40.0 + c * 10)) * std::cos(y / 55.0));
    });
    const struct
    {
        const char *kind;
        std::vector<std::uint8_t> bytes;
    } files[] = {{"JPEG", encodeJPEG(photo, {.quality = 95})}, {"WebP", encodeWebP(photo)}};
    for (const auto &file : files) {
        const auto source = load(file.bytes);
        // The overload with a fourth argument, which switches shrinking during decoding on or off,
        // is called through the base class. The pointer is borrowed from source, which must stay
        // alive while it is used.
        auto *base = dynamic_cast<const ImageSourceBase *>(source.get());
        ASSERT_TRUE(base) << file.kind;
        const auto fast = base->createThumbnail(0, 200, true, true);
        const auto slow = base->createThumbnail(0, 200, true, false);
        ASSERT_TRUE(fast && slow) << file.kind;
        // 1600 x 1200 reduced to 200 x 150 is exactly one eighth, a ratio that JPEG decoders can
        // produce directly from the DCT blocks.
        ASSERT_EQ(fast->width, 200);
        ASSERT_EQ(fast->height, 150);
        // Equal sizes are required before the loop, which uses one index for both buffers.
        ASSERT_EQ(fast->pixels.size(), slow->pixels.size());
        double total = 0;
        int worst = 0;
        for (std::size_t i = 0; i < fast->pixels.size(); ++i) {
            const int d = std::abs(int(fast->pixels[i]) - int(slow->pixels[i]));
            total += d;
            worst = std::max(worst, d);
        }
        // The mean catches a slight shift of the whole picture that no single sample would reveal;
        // the limit on the worst sample catches a local error, such as a wrong edge, that the mean
        // would hide.
        EXPECT_LT(total / fast->pixels.size(), 1.5) << file.kind;
        EXPECT_LT(worst, 24) << file.kind;
    }
}
