/*
 * Writes images through ImageDestination and judges the bytes with independent readers: libspng in
 * process, and ImageMagick, tiffinfo, exiftool and heif-convert as commands. A typical test builds
 * a predictable picture with gradient(), sends it through encode(), saves the result in the
 * fixture's temporary directory and compares what a reader reports. run() is the one gateway to
 * the commands, and identify() and exiftool() turn their output into text the tests can match. A
 * test whose tool is not installed skips itself before doing any work. The directory lives as long
 * as one test, so files are not shared between tests.
 */
#include "platform/imageio/ImageDestination.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/imageio/png/PNGEncoder.h"
#include "support/AllocationProbe.h"
#include "support/HostileImages.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <spng.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora::imageio;
namespace fsys = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- fixtures ---------------------------------------------------------------------------------

void store(Image &image, std::size_t index, unsigned value)
{
    // The index counts samples, not bytes: in a 16-bit image sample 5 starts at byte 10. The copy
    // through memcpy avoids treating the byte buffer as an array of 16-bit objects.
    if (image.bitsPerComponent == 8) {
        image.pixels[index] = std::uint8_t(value);
    } else {
        const auto v = std::uint16_t(value);
        std::memcpy(image.pixels.data() + 2 * index, &v, 2);
    }
}

// The counterpart of store(): same sample index, same host byte order.
unsigned load(const Image &image, std::size_t index)
{
    if (image.bitsPerComponent == 8)
        return image.pixels[index];
    std::uint16_t v;
    std::memcpy(&v, image.pixels.data() + 2 * index, 2);
    return v;
}

// Takes the last channel as alpha, so it must be given an image that has one; with RGB it would
// scale by blue.
Image premultipliedCopy(const Image &straight)
{
    Image out = straight;
    const unsigned top = straight.bitsPerComponent == 8 ? 255 : 65535;
    const int n = straight.channels;
    for (std::size_t p = 0; p < std::size_t(straight.width) * straight.height; ++p) {
        const std::uint64_t a = load(straight, p * n + n - 1);
        // Adding half of top before dividing rounds to nearest: colour 200 at alpha 128 gives
        // (25,600 + 127) / 255 = 100. Alpha itself stays as copied.
        for (int c = 0; c < n - 1; ++c)
            store(out, p * n + c, unsigned((load(straight, p * n + c) * a + top / 2) / top));
    }
    out.premultiplied = true;
    return out;
}

// A gradient in every channel, alpha from fully transparent to opaque, and in 16 bits samples
// that are not multiples of 257 (so that a file cut down to 8 bits shows).
Image gradient(int width, int height, int channels, int bits, bool premultiplied = false)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.bitsPerComponent = bits;
    // bytesPerRow() works from the fields set above, so they have to be filled in first.
    image.pixels.resize(image.bytesPerRow() * std::size_t(height));
    const unsigned top = bits == 8 ? 255 : 65535;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t base = (std::size_t(y) * width + x) * channels;
            // The max() keeps a one-pixel-wide image from dividing by zero. Its single column has
            // x = 0 and so comes out fully transparent.
            const unsigned alpha =
                image.hasAlpha() ? unsigned(std::uint64_t(top) * x / std::max(1, width - 1)) : top;
            for (int c = 0; c < channels; ++c) {
                unsigned v;
                // Alpha is tested first because in a grey-alpha image it is channel 1, which the
                // branch for c == 1 would otherwise fill with a vertical ramp.
                if (image.hasAlpha() && c == channels - 1)
                    v = alpha;
                else if (c == 0)
                    v = unsigned(std::uint64_t(top) * (x + y) / std::max(1, width + height - 2));
                else if (c == 1)
                    v = unsigned(std::uint64_t(top) * y / std::max(1, height - 1));
                else
                    v = top - unsigned(std::uint64_t(top) * x / std::max(1, width - 1));
                // The end values are left alone, so the transparent and opaque edges stay exactly
                // 0 and 65,535.
                if (bits == 16 && v > 0 && v < top)
                    v ^= 0x15;
                store(image, base + c, v);
            }
        }
    }
    // The request to premultiply is ignored for layouts without alpha.
    return premultiplied && image.hasAlpha() ? premultipliedCopy(image) : image;
}

// Takes over the handle: the profile is closed here and must not be used afterwards.
Bytes saveProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // The first call, with no buffer, just reports the size; the second one writes.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Little CMS stores its own duplicate of the text in the profile, so the local object is freed
// straight away.
void describe(cmsHPROFILE profile, const char *text)
{
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

// A wide-gamut RGB profile that is not sRGB, so that finding it proves it was embedded.
// extraText makes the profile as large as needed.
Bytes rgbProfile(std::size_t extraText = 0)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile holds copies of the curve, and the three array entries are one object, so it is
    // freed once.
    cmsFreeToneCurve(curve);
    describe(profile, "Velmora Test RGB");
    if (extraText > 0) {
        // The filler goes into a plain text tag, where a character costs one byte, so the profile
        // grows by about extraText bytes.
        const std::string text(extraText, 'v');
        cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", text.c_str());
        cmsWriteTag(profile, cmsSigCharTargetTag, mlu);
        cmsMLUfree(mlu);
    }
    return saveProfile(profile);
}

Bytes grayProfile()
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    describe(profile, "Velmora Test Gray");
    return saveProfile(profile);
}

// Make/Model, DateTimeOriginal, GPS, an IPTC keyword, an XMP creator, and orientations of 6
// that must come out as 1.
Metadata sampleMetadata()
{
    Metadata m;
    m.exif["Exif.Image.Make"] = "Velmora Optics";
    m.exif["Exif.Image.Model"] = "VT-1";
    // The EXIF orientation tag is a 16-bit value; the cast selects that type instead of a wider
    // integer.
    m.exif["Exif.Image.Orientation"] = std::uint16_t(6);
    m.exif["Exif.Photo.DateTimeOriginal"] = "2024:05:17 10:30:00";
    m.exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
    m.exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Degrees, minutes and seconds as fractions: 48 + 51/60 + 24/3600 = 48.856667 in the decimal
    // form the metadata test expects.
    Exiv2::URationalValue latitude;
    latitude.read("48/1 51/1 24/1");
    m.exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
    m.exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    // 2 + 21/60 + 0 = 2.35 degrees.
    Exiv2::URationalValue longitude;
    longitude.read("2/1 21/1 0/1");
    m.exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), &longitude);
    m.iptc["Iptc.Application2.Keywords"] = "velmora-keyword";
    m.xmp["Xmp.dc.creator"] = "Velmora Tester";
    // The orientation is set in XMP as well as EXIF, so a writer that resets just one of them is
    // noticed.
    m.xmp["Xmp.tiff.Orientation"] = "6";
    return m;
}

// ---- files and external readers ---------------------------------------------------------------

class TemporaryDirectory
{
public:
    // mkdtemp writes the generated name over the X characters, so it needs a string it can change.
    // On failure m_path stays empty, and SetUp() checks for that.
    TemporaryDirectory()
    {
        std::string pattern = (fsys::temp_directory_path() / "velmora-imageio-write-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    // The empty check skips the removal when no directory was made.
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fsys::remove_all(m_path, ignored);
    }
    const fsys::path &path() const { return m_path; }

private:
    fsys::path m_path;
};

// The stream is flushed and closed when the function returns, so a command started afterwards sees
// the whole file.
fsys::path writeFile(const fsys::path &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Wraps text for a POSIX shell. Inside single quotes only the quote itself is special: it closes
// the string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A status of -1 with no output is what remains when the command could not be started.
struct CommandResult
{
    int status = -1;
    std::string output;
};

// Runs a shell command and collects its standard output, dropping its error text. The status is
// what pclose returns: 0 means success, but another value is a wait status and not the bare exit
// code.
CommandResult run(const std::string &command)
{
    CommandResult result;
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[65536];
    std::size_t n;
    // Output is appended by length because some commands print raw pixels, which may contain zero
    // bytes. Reading to the end before pclose keeps the command from losing its reader halfway.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

// The tool names are strings that are empty when the tool is absent. GTEST_SKIP returns from the
// enclosing function, so this belongs directly in a test body, ahead of the work that needs the
// tool.
#define REQUIRE_TOOL(tool)                                                                                   \
    do {                                                                                                     \
        if (std::string(tool).empty())                                                                       \
            GTEST_SKIP() << #tool " is not installed (scripts/bootstrap installs it)";                       \
    } while (0)

// ImageMagick's view of a file: "width height depth channels".
std::string identify(const fsys::path &file, const std::string &format = "%w %h %z %[channels]")
{
    const CommandResult r =
        run(std::string(VELMORA_IDENTIFY) + " -format " + quoted(format) + " " + quoted(file.string()));
    // A failed command yields a word that matches no expected description, so the comparison fails
    // with a readable message.
    return r.status == 0 ? r.output : "unreadable";
}

// exiftool -j -n -G as a flat map of "Group:Tag" to the value's text (strings without quotes).
std::map<std::string, std::string> exiftool(const fsys::path &file)
{
    // This is no JSON parser: it relies on exiftool printing one pair per line. The line
    // "EXIF:Make": "Velmora Optics", gives the key EXIF:Make and the value Velmora Optics. If the
    // command prints nothing, the map is empty.
    std::map<std::string, std::string> tags;
    const CommandResult r = run(std::string(VELMORA_EXIFTOOL) + " -j -n -G " + quoted(file.string()));
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto keyStart = line.find('"');
        // A missing first quote is passed on as npos, so the single check below also drops the
        // bracket lines.
        const auto keyEnd = keyStart == std::string::npos ? keyStart : line.find("\": ", keyStart + 1);
        if (keyEnd == std::string::npos)
            continue;
        // Skips three characters: the closing quote, the colon and the space.
        std::string value = line.substr(keyEnd + 3);
        if (!value.empty() && value.back() == ',')
            value.pop_back();
        // The length check matters for a value that is a lone quote: it is both front and back,
        // and size − 2 would wrap around.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        tags[line.substr(keyStart + 1, keyEnd - keyStart - 1)] = value;
    }
    return tags;
}

// The colon is part of the prefix, so the group name has to match in full and not just its
// beginning.
bool hasGroup(const std::map<std::string, std::string> &tags, const std::string &group)
{
    for (const auto &[key, value] : tags) {
        if (key.starts_with(group + ":"))
            return true;
    }
    return false;
}

// Returns nothing both for a type without a writer and for an image the writer refused.
std::optional<Bytes> encode(
    ImageType type, const Image &image, const EncodeProperties &properties = {})
{
    auto destination = ImageDestination::create(type);
    if (!destination)
        return std::nullopt;
    destination->addImage(image, properties);
    return destination->finalize();
}

// save() passes just the four writable types, so what falls through to the end is TIFF.
const char *extension(ImageType type)
{
    if (type == ImageType::png)
        return ".png";
    if (type == ImageType::jpeg)
        return ".jpg";
    if (type == ImageType::heic)
        return ".heic";
    return ".tiff";
}

// Tests that loop over this list hold for each writable format; a new writer has to be added here
// to be covered.
constexpr ImageType kTypes[] = {ImageType::png, ImageType::jpeg, ImageType::heic, ImageType::tiff};

class ImageDestinationTest : public ::testing::Test
{
protected:
    // The constructor runs before the test body, so the metadata library is set up by the time
    // sampleMetadata() fills its containers.
    ImageDestinationTest() { initializeMetadataSupport(); }
    // ASSERT needs a function returning void, which rules out the constructor. A fatal failure
    // here also keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(m_dir.path().empty()) << "no temporary directory"; }

    // Saving twice under one name overwrites the first file. Tests that keep several files of one
    // type pass their own names.
    fsys::path save(ImageType type, const Bytes &bytes, const std::string &name = "out")
    {
        return writeFile(m_dir.path() / (name + extension(type)), bytes);
    }

    TemporaryDirectory m_dir;
};

// ---- the destination's contract ---------------------------------------------------------------

TEST_F(ImageDestinationTest, OnlyTheFourWritableTypesHaveADestination)
{
    for (ImageType type : kTypes)
        EXPECT_NE(ImageDestination::create(type), nullptr) << typeIdentifier(type);
    // heif is refused although heic is accepted: the two are separate types here.
    for (ImageType type : {ImageType::webp, ImageType::heif, ImageType::gif, ImageType::avif})
        EXPECT_EQ(ImageDestination::create(type), nullptr) << typeIdentifier(type);
}

TEST_F(ImageDestinationTest, HoldsExactlyOneImage)
{
    const Image image = gradient(24, 20, 3, 8);
    for (ImageType type : kTypes) {
        SCOPED_TRACE(typeIdentifier(type));
        auto empty = ImageDestination::create(type);
        EXPECT_FALSE(empty->finalize());

        // The second addImage() reports nothing; the mistake surfaces in finalize(), which then
        // gives no bytes.
        auto twice = ImageDestination::create(type);
        twice->addImage(image, {});
        twice->addImage(image, {});
        EXPECT_FALSE(twice->finalize());

        auto once = ImageDestination::create(type);
        once->addImage(image, {});
        const auto bytes = once->finalize();
        ASSERT_TRUE(bytes);
        EXPECT_FALSE(bytes->empty());
        EXPECT_FALSE(once->finalize()); // the bytes are handed over once
    }
}

TEST_F(ImageDestinationTest, MalformedImagesGiveNoBytes)
{
    // These images start out valid, then get a field changed or a byte removed without the rest
    // being adapted, so fields and buffer contradict each other or a value is out of range.
    Image zeroWidth = gradient(8, 8, 3, 8);
    zeroWidth.width = 0;
    Image fiveChannels = gradient(8, 8, 4, 8);
    fiveChannels.channels = 5;
    Image twelveBits = gradient(8, 8, 3, 8);
    twelveBits.bitsPerComponent = 12;
    // 8 × 8 × 3 samples of two bytes need 384 bytes. One is missing, which a check that counted
    // whole rows loosely could let pass.
    Image shortBuffer = gradient(8, 8, 3, 16);
    shortBuffer.pixels.pop_back();
    Image negativeHeight = gradient(8, 8, 1, 8);
    negativeHeight.height = -8;
    // Fields and buffer agree in this one: 70,000 grey pixels in one row. Nothing but the JPEG
    // limit stands against it, so it is tried with JPEG alone.
    Image tooWideForJPEG = gradient(1, 1, 1, 8);
    tooWideForJPEG.width = 70000;
    tooWideForJPEG.pixels.assign(70000, 128);

    for (ImageType type : kTypes) {
        for (const Image *image : {&zeroWidth, &fiveChannels, &twelveBits, &shortBuffer, &negativeHeight})
            EXPECT_FALSE(encode(type, *image)) << typeIdentifier(type);
    }
    EXPECT_FALSE(encode(ImageType::jpeg, tooWideForJPEG)); // libjpeg's limit is 65500
}

// ---- pixels and layout --------------------------------------------------------------------------

// Decodes a PNG with libspng in its own layout (16-bit samples in host order).
Bytes decodePNG(const Bytes &png)
{
    // An empty result means failure. The callers compare with non-empty pixels, so a failed decode
    // cannot pass for a match.
    spng_ctx *ctx = spng_ctx_new(0);
    Bytes decoded;
    std::size_t size = 0;
    if (spng_set_png_buffer(ctx, png.data(), png.size()) == 0
        && spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size) == 0) {
        decoded.resize(size);
        // The buffer was sized before decoding, so it is cleared on failure; otherwise a partly
        // filled one would look like a result.
        if (spng_decode_image(ctx, decoded.data(), size, SPNG_FMT_PNG, 0) != 0)
            decoded.clear();
    }
    spng_ctx_free(ctx);
    return decoded;
}

// A pixel layout to ask gradient() for, with the name that shows up in test traces.
struct Layout
{
    const char *name;
    int channels;
    int bits;
    bool premultiplied;
};

// Other tests pick entries by position, such as kLayouts[7] for rgba16, so new layouts belong at
// the end.
constexpr Layout kLayouts[] = {
    {"gray8", 1, 8, false},
    {"grayAlpha8", 2, 8, false},
    {"rgb8", 3, 8, false},
    {"rgba8", 4, 8, false},
    {"gray16", 1, 16, false},
    {"grayAlpha16", 2, 16, false},
    {"rgb16", 3, 16, false},
    {"rgba16", 4, 16, false},
    {"rgba8Premultiplied", 4, 8, true},
    {"rgba16Premultiplied", 4, 16, true},
    {"grayAlpha8Premultiplied", 2, 8, true},
};

TEST_F(ImageDestinationTest, PngKeepsEveryLayoutLosslessly)
{
    for (const Layout &layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const Image straight = gradient(37, 23, layout.channels, layout.bits);
        const Image input = layout.premultiplied ? premultipliedCopy(straight) : straight;
        const auto png = encode(ImageType::png, input);
        ASSERT_TRUE(png);

        spng_ctx *ctx = spng_ctx_new(0);
        ASSERT_EQ(spng_set_png_buffer(ctx, png->data(), png->size()), 0);
        spng_ihdr ihdr {};
        ASSERT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
        // Indexed by channel count, which runs from 1 to 4; slot 0 is filler.
        const int colourTypes[] = {0, SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
            SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};
        EXPECT_EQ(ihdr.width, 37u);
        EXPECT_EQ(ihdr.height, 23u);
        EXPECT_EQ(ihdr.bit_depth, layout.bits);
        EXPECT_EQ(ihdr.color_type, colourTypes[layout.channels]);
        spng_ctx_free(ctx);
        const Bytes decoded = decodePNG(*png);

        if (!layout.premultiplied) {
            EXPECT_EQ(decoded, input.pixels);
        } else {
            // Straight alpha on disk; premultiplying it again gives back exactly what went in.
            Image back = input;
            // The original straight picture is no use as a reference, since premultiplying rounds
            // colours and wipes them out at alpha 0. The premultiplied values do survive: 100 at
            // alpha 128 is 199 as straight colour, and 199 × 128 / 255 rounds to 100 again.
            back.premultiplied = false;
            back.pixels = decoded;
            EXPECT_EQ(premultipliedCopy(back).pixels, input.pixels);
        }
    }
}

TEST_F(ImageDestinationTest, PngKeepsTheSmallerOfItsTwoTrials)
{
    // Photographic content (noise on a gradient) and flat content (large tiles of few colours)
    // are each won by a different trial; the loser of the second trial stops early.
    Image photo = gradient(160, 120, 3, 8);
    // A fixed seed gives the same noise, and so the same file sizes, on each run.
    std::mt19937 random(1);
    // The noise runs from −4 to 4; clamping stops it from wrapping between black and white.
    for (auto &v : photo.pixels)
        v = std::uint8_t(std::clamp(int(v) + int(random() % 9) - 4, 0, 255));
    Image flat = gradient(160, 120, 3, 8);
    for (std::size_t p = 0; p < 160 * 120; ++p) {
        // A chequerboard of 16 × 16 tiles: pixel 0 falls in tile (0, 0), sum 0, dark; pixel 16 in
        // tile (1, 0), sum 1, light.
        const bool dark = ((p % 160) / 16 + (p / 160) / 16) % 2 == 0;
        for (int c = 0; c < 3; ++c)
            flat.pixels[3 * p + c] = dark ? std::uint8_t(40 + c) : std::uint8_t(230 - c);
    }
    for (const Image *image : {&photo, &flat}) {
        // Without a named trial the encoder chooses for itself; naming one forces it, which gives
        // the two sizes to hold the choice against.
        const auto chosen = PNGEncoder::encode(*image, {});
        const auto photographic = PNGEncoder::encode(*image, {}, PNGEncoder::kPhotographicTrial);
        const auto flatTrial = PNGEncoder::encode(*image, {}, PNGEncoder::kFlatTrial);
        ASSERT_TRUE(chosen && photographic && flatTrial);
        EXPECT_EQ(chosen->size(), std::min(photographic->size(), flatTrial->size()));
        EXPECT_EQ(decodePNG(*chosen), image->pixels);
    }
    // Each trial has to win once. Otherwise an encoder that always used the same one would satisfy
    // the size check above.
    EXPECT_LT(PNGEncoder::encode(photo, {}, PNGEncoder::kPhotographicTrial)->size(),
        PNGEncoder::encode(photo, {}, PNGEncoder::kFlatTrial)->size());
    EXPECT_LT(PNGEncoder::encode(flat, {}, PNGEncoder::kFlatTrial)->size(),
        PNGEncoder::encode(flat, {}, PNGEncoder::kPhotographicTrial)->size());
}

TEST_F(ImageDestinationTest, PngInParallelBandsDecodesToTheSamePixelsAndStaysAsSmall)
{
    // Large enough for several bands of rows (at least 256 KiB each): a screenshot-like RGBA
    // image (flat panels, text strokes, a soft gradient), a photo-like 16-bit one and a single
    // column (where only two filters apply). Every processor count gives a file that libspng
    // decodes to exactly the input and that is no more than 0.5 % larger than on one processor.
    Image screen = gradient(640, 720, 4, 8);
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            std::uint8_t *p = screen.pixels.data() + (std::size_t(y) * screen.width + x) * 4;
            // A side panel 160 pixels wide and every third band of 24 rows become flat and opaque.
            // The rest keeps the gradient and its varying alpha.
            if (x < 160 || (y / 24) % 3 == 0) {
                // Marks 3 of every 29 steps along a slanted pattern as dark strokes, giving the
                // sharp, repeated edges of text.
                const bool stroke = x >= 160 && (x * 7 + y * 3) % 29 < 3;
                p[0] = stroke ? 30 : 246, p[1] = stroke ? 30 : 247, p[2] = stroke ? 36 : 250, p[3] = 255;
            }
        }
    Image photo = gradient(500, 420, 3, 16);
    std::mt19937 random(3);
    for (std::size_t i = 0; i < photo.pixels.size(); i += 2)
        photo.pixels[i] ^= std::uint8_t(random() & 15); // low bits of each little-endian sample
    const Image column = gradient(1, 70000, 4, 8);
    struct Case
    {
        const char *name;
        const Image *image;
    } cases[] = {{"screenshot", &screen}, {"16-bit photo", &photo}, {"one column", &column}};
    for (const Case &c : cases) {
        // Declared outside the processor loop and filled by its first round, so the count 1 must
        // stay first in the list to be the baseline.
        std::optional<std::size_t> oneProcessor;
        // 15 is more than the bands available: the largest image, 640 × 720 × 4 = 1,843,200 bytes,
        // fills seven of 256 KiB.
        for (const int processors : {1, 2, 4, 15}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(processors) + " processors");
            velmora::dispatch::setActiveProcessorCountOverride(processors);
            const auto png = PNGEncoder::encode(*c.image, {});
            // The override is reset before the ASSERT below, because a failure there returns at
            // once and would leave it set for later tests.
            velmora::dispatch::setActiveProcessorCountOverride(0);
            ASSERT_TRUE(png);
            EXPECT_EQ(decodePNG(*png), c.image->pixels);
            if (!oneProcessor)
                oneProcessor = png->size();
            EXPECT_LE(double(png->size()), 1.005 * double(*oneProcessor));
        }
    }
}

TEST_F(ImageDestinationTest, EveryFileDecodesWithTheExpectedSizeAndLayout)
{
    REQUIRE_TOOL(VELMORA_IDENTIFY);
    REQUIRE_TOOL(VELMORA_HEIF_CONVERT);
    struct Case
    {
        ImageType type;
        Layout layout;
        int width, height;
        const char *expected; // identify: width height depth channels
    };
    // Odd sizes leave the last column and row with half of a 2 × 2 chroma cell, and 1 × 1 is the
    // extreme case. The indices refer to kLayouts.
    const Case cases[] = {
        {ImageType::png, kLayouts[1], 33, 17, "33 17 8 graya"},
        {ImageType::png, kLayouts[7], 33, 17, "33 17 16 srgba"},
        {ImageType::jpeg, kLayouts[0], 33, 17, "33 17 8 gray"},
        {ImageType::jpeg, kLayouts[2], 33, 17, "33 17 8 srgb"},
        {ImageType::jpeg, kLayouts[7], 33, 17, "33 17 8 srgb"}, // alpha flattened, 16 bits cut to 8
        {ImageType::jpeg, kLayouts[1], 1, 1, "1 1 8 gray"},
        {ImageType::tiff, kLayouts[1], 33, 17, "33 17 8 graya"},
        {ImageType::tiff, kLayouts[6], 33, 17, "33 17 16 srgb"},
        {ImageType::tiff, kLayouts[9], 33, 17, "33 17 16 srgba"},
        {ImageType::heic, kLayouts[2], 33, 17, "33 17 8 srgb"},
        {ImageType::heic, kLayouts[7], 33, 17, "33 17 8 srgba"}, // written at 8 bits, alpha kept
        {ImageType::heic, kLayouts[1], 65, 9, "65 9 8 srgba"}, // grey is written as colour
        {ImageType::heic, kLayouts[2], 1, 1, "1 1 8 srgb"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(typeIdentifier(c.type)) + " " + c.layout.name + " " + std::to_string(c.width)
            + "x" + std::to_string(c.height));
        const Image image =
            gradient(c.width, c.height, c.layout.channels, c.layout.bits, c.layout.premultiplied);
        // The properties are quality, resolution and metadata, in that order; an empty resolution
        // states none.
        const auto bytes = encode(c.type, image, {0.8, std::nullopt, {}});
        ASSERT_TRUE(bytes);
        fsys::path file = save(c.type, *bytes, "layout" + std::to_string(index++));
        if (c.type == ImageType::heic) {
            // HEIC is turned into PNG first, so what identify() reports for it is the decoded
            // picture and not the container.
            const fsys::path png = m_dir.path() / (file.stem().string() + "-decoded.png");
            ASSERT_EQ(run(std::string(VELMORA_HEIF_CONVERT) + " " + quoted(file.string()) + " "
                          + quoted(png.string()))
                          .status,
                0);
            file = png;
        }
        EXPECT_EQ(identify(file), c.expected);
    }
}

TEST_F(ImageDestinationTest, TiffIsLzwWithPredictorAndKeepsPixelsUnderMetadata)
{
    REQUIRE_TOOL(VELMORA_TIFFINFO);
    REQUIRE_TOOL(VELMORA_CONVERT);
    struct Case
    {
        Layout layout;
        bool withMetadata;
        // The words tiffinfo prints for the alpha channel, or null when it must not list an extra
        // sample at all.
        const char *extraSamples;
    };
    const Case cases[] = {
        {kLayouts[2], false, nullptr},
        {kLayouts[7], true, "unassoc-alpha"},
        {kLayouts[4], true, nullptr},
        {kLayouts[3], true, "unassoc-alpha"},
        {kLayouts[8], false, "assoc-alpha"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.layout.name) + (c.withMetadata ? " with metadata" : ""));
        // Tall enough for several strips, so a rewrite that mixed them up would show.
        const Image image = gradient(301, 977, c.layout.channels, c.layout.bits, c.layout.premultiplied);
        EncodeProperties properties;
        // Metadata is switched on for some cases only, so the tests on compression and pixels
        // cover files both with and without it.
        if (c.withMetadata)
            properties.metadata = sampleMetadata();
        const auto bytes = encode(ImageType::tiff, image, properties);
        ASSERT_TRUE(bytes);
        const fsys::path file = save(ImageType::tiff, *bytes, "tiff" + std::to_string(index++));

        const std::string info = run(std::string(VELMORA_TIFFINFO) + " " + quoted(file.string())).output;
        EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
        EXPECT_NE(info.find("Predictor: horizontal differencing"), std::string::npos) << info;
        EXPECT_NE(info.find("Bits/Sample: " + std::to_string(c.layout.bits)), std::string::npos) << info;
        if (c.extraSamples)
            EXPECT_NE(info.find(c.extraSamples), std::string::npos) << info;
        else
            EXPECT_EQ(info.find("Extra Samples"), std::string::npos) << info;

        if (c.layout.premultiplied)
            continue; // ImageMagick un-premultiplies associated alpha on reading
        // Exact samples through ImageMagick, in the image's own depth and layout.
        const char *map[] = {"", "gray", "", "rgb", "rgba"};
        // The samples are requested in little-endian order to match 16-bit values in memory on a
        // little-endian host. The empty map entries for 0 and 2 channels are not reached, as no
        // case has two.
        const std::string command = std::string(VELMORA_CONVERT) + " " + quoted(file.string()) + " -depth "
            + std::to_string(c.layout.bits) + " -endian LSB " + map[c.layout.channels] + ":-";
        const CommandResult raw = run(command);
        ASSERT_EQ(raw.status, 0);
        EXPECT_TRUE(Bytes(raw.output.begin(), raw.output.end()) == image.pixels);
    }
}

// ---- metadata -----------------------------------------------------------------------------------

TEST_F(ImageDestinationTest, MetadataReadsBackWithOrientationOneAndTheDpi)
{
    REQUIRE_TOOL(VELMORA_EXIFTOOL);
    const Bytes icc = rgbProfile();
    for (ImageType type : kTypes) {
        SCOPED_TRACE(typeIdentifier(type));
        Image image = gradient(40, 30, 3, 8);
        image.iccProfile = icc;
        const auto bytes = encode(type, image, {0.8, 144.0, sampleMetadata()});
        ASSERT_TRUE(bytes);
        // exiftool's -n option prints plain numbers: the orientation is 1 and not a phrase,
        // positions are decimal degrees, and resolution unit 2 stands for inches.
        auto tags = exiftool(save(type, *bytes));

        EXPECT_EQ(tags["EXIF:Make"], "Velmora Optics");
        EXPECT_EQ(tags["EXIF:Model"], "VT-1");
        EXPECT_EQ(tags["EXIF:DateTimeOriginal"], "2024:05:17 10:30:00");
        EXPECT_EQ(tags["EXIF:GPSLatitudeRef"], "N");
        EXPECT_NEAR(std::atof(tags["EXIF:GPSLatitude"].c_str()), 48.856667, 1e-5);
        EXPECT_NEAR(std::atof(tags["EXIF:GPSLongitude"].c_str()), 2.35, 1e-5);
        EXPECT_EQ(tags["EXIF:Orientation"], "1");
        EXPECT_EQ(tags["XMP:Orientation"], "1");
        EXPECT_EQ(tags["XMP:Creator"], "Velmora Tester");
        // The keyword must not be lost in HEIC: it has to turn up as an XMP subject.
        if (type == ImageType::heic)
            EXPECT_EQ(tags["XMP:Subject"], "velmora-keyword"); // HEIF has no IPTC home
        else
            EXPECT_EQ(tags["IPTC:Keywords"], "velmora-keyword");
        EXPECT_EQ(tags["EXIF:XResolution"], "144");
        EXPECT_EQ(tags["EXIF:ResolutionUnit"], "2");
        EXPECT_EQ(tags["ICC_Profile:ProfileDescription"], "Velmora Test RGB");
        if (type == ImageType::png) {
            EXPECT_EQ(tags["PNG:PixelsPerUnitX"], "5669"); // round(144 / 0.0254) per metre
        } else if (type == ImageType::jpeg) {
            EXPECT_EQ(tags["JFIF:XResolution"], "144");
        }
    }
}

TEST_F(ImageDestinationTest, StrippedMetadataKeepsDpiAndIcc)
{
    REQUIRE_TOOL(VELMORA_EXIFTOOL);
    for (ImageType type : kTypes) {
        SCOPED_TRACE(typeIdentifier(type));
        Image image = gradient(40, 30, 1, 8);
        image.iccProfile = grayProfile();
        const auto bytes = encode(type, image, {0.8, 72.0, {}});
        ASSERT_TRUE(bytes);
        auto tags = exiftool(save(type, *bytes));

        // Absence is tested with hasGroup() and count(), which leave the map alone. Looking up a
        // missing tag with [] would insert an empty entry, and a later hasGroup() for the same
        // group would then find it.
        EXPECT_FALSE(hasGroup(tags, "IPTC"));
        EXPECT_FALSE(hasGroup(tags, "XMP"));
        EXPECT_EQ(tags.count("EXIF:Make"), 0u);
        EXPECT_EQ(tags.count("EXIF:GPSLatitude"), 0u);
        EXPECT_EQ(tags.count("EXIF:DateTimeOriginal"), 0u);
        EXPECT_EQ(tags["ICC_Profile:ProfileDescription"], "Velmora Test Gray");
        // HEIC stores grey as colour, so its profile is the RGB equivalent of the grey one.
        EXPECT_EQ(tags["ICC_Profile:ColorSpaceData"], type == ImageType::heic ? "RGB " : "GRAY");
        if (type == ImageType::png) {
            EXPECT_FALSE(hasGroup(tags, "EXIF"));
            // 72 / 0.0254 is 2,834.6 pixels per metre, rounded up.
            EXPECT_EQ(tags["PNG:PixelsPerUnitX"], "2835");
        } else if (type == ImageType::jpeg) {
            EXPECT_FALSE(hasGroup(tags, "EXIF"));
            EXPECT_EQ(tags["JFIF:XResolution"], "72");
            // In JFIF, unit 1 means dots per inch; the EXIF tag uses 2 for the same thing.
            EXPECT_EQ(tags["JFIF:ResolutionUnit"], "1");
        } else {
            // TIFF's own tags; for HEIC an EXIF block that holds nothing but the resolution.
            EXPECT_EQ(tags["EXIF:XResolution"], "72");
        }
    }
}

TEST_F(ImageDestinationTest, WithoutIccTheColourSpaceIsStatedAsSrgb)
{
    REQUIRE_TOOL(VELMORA_EXIFTOOL);
    const Image image = gradient(40, 30, 4, 8);
    auto png = exiftool(save(ImageType::png, *encode(ImageType::png, image)));
    // The PNG must state sRGB through its own chunk and must not embed a profile as well.
    EXPECT_EQ(png.count("PNG:SRGBRendering"), 1u);
    EXPECT_EQ(png.count("ICC_Profile:ProfileDescription"), 0u);

    const Bytes heicBytes = *encode(ImageType::heic, image);
    auto heic = exiftool(save(ImageType::heic, heicBytes));
    EXPECT_EQ(heic["QuickTime:ColorProfiles"], "nclx");
    EXPECT_EQ(heic["QuickTime:ColorPrimaries"], "1");
    EXPECT_EQ(heic["QuickTime:TransferCharacteristics"], "13");
    EXPECT_EQ(heic["QuickTime:MatrixCoefficients"], "6");
    // exiftool does not show the full-range flag: read the colr box, which ends in it (bit 7).
    const std::string nclx = {'n', 'c', 'l', 'x', 0, 1, 0, 13, 0, 6, char(0x80)};
    // The search pattern is the type name, the three codes checked above as big-endian 16-bit
    // numbers, and the flag byte. Building it from a list of characters keeps the zero bytes, at
    // which a string literal would end.
    EXPECT_NE(std::string(heicBytes.begin(), heicBytes.end()).find(nclx), std::string::npos);
}

// ---- JPEG specifics -----------------------------------------------------------------------------

TEST_F(ImageDestinationTest, JpegQualityChromaAndProgression)
{
    REQUIRE_TOOL(VELMORA_IDENTIFY);
    const Image image = gradient(64, 48, 3, 8);
    struct Case
    {
        double quality;
        const char *expected; // quality, sampling, interlace
    };
    // Quality 0.8 has to arrive as 80. 2x2 for the first component means chroma at half resolution
    // both ways, while quality 1.0 keeps it full at 1x1. The final word JPEG is ImageMagick's name
    // for a progressive file.
    for (const Case &c : {Case {0.8, "80 2x2,1x1,1x1 JPEG"}, Case {0.65, "65 2x2,1x1,1x1 JPEG"},
             Case {1.0, "100 1x1,1x1,1x1 JPEG"}}) {
        SCOPED_TRACE(c.quality);
        const auto bytes = encode(ImageType::jpeg, image, {c.quality, std::nullopt, {}});
        ASSERT_TRUE(bytes);
        EXPECT_EQ(
            identify(save(ImageType::jpeg, *bytes), "%Q %[jpeg:sampling-factor] %[interlace]"), c.expected);
    }
}

TEST_F(ImageDestinationTest, LowerQualityGivesSmallerLossyFiles)
{
    Image photo = gradient(96, 64, 3, 8);
    // Noise of up to 15 either way supplies fine detail for quantisation to remove; a bare
    // gradient compresses so well that the sizes might hardly differ.
    std::mt19937 random(3);
    for (auto &v : photo.pixels)
        v = std::uint8_t(std::clamp(int(v) + int(random() % 31) - 15, 0, 255));
    for (ImageType type : {ImageType::jpeg, ImageType::heic}) {
        SCOPED_TRACE(typeIdentifier(type));
        // Starting at 0, the first quality just needs to give a non-empty file; the later ones
        // must each beat the one before.
        std::size_t previous = 0;
        for (double quality : {0.65, 0.8, 0.9}) {
            const auto bytes = encode(type, photo, {quality, std::nullopt, {}});
            ASSERT_TRUE(bytes);
            EXPECT_GT(bytes->size(), previous) << quality;
            previous = bytes->size();
        }
    }
}

TEST_F(ImageDestinationTest, JpegFlattensAlphaOntoWhite)
{
    REQUIRE_TOOL(VELMORA_CONVERT);
    for (bool premultiplied : {false, true}) {
        SCOPED_TRACE(premultiplied);
        // Left half fully transparent red, right half opaque red.
        Image image = gradient(32, 16, 4, 8);
        for (std::size_t p = 0; p < 32 * 16; ++p) {
            const bool opaque = p % 32 >= 16;
            // The transparent half is (255, 0, 0, 0) when straight and (0, 0, 0, 0) when
            // premultiplied. A writer that ignored alpha would show red or black there, and both
            // must become white.
            image.pixels[4 * p + 0] = opaque || !premultiplied ? 255 : 0;
            image.pixels[4 * p + 1] = 0;
            image.pixels[4 * p + 2] = 0;
            image.pixels[4 * p + 3] = opaque ? 255 : 0;
        }
        image.premultiplied = premultiplied;
        const auto bytes = encode(ImageType::jpeg, image, {1.0, std::nullopt, {}});
        ASSERT_TRUE(bytes);
        const fsys::path file = save(ImageType::jpeg, *bytes, premultiplied ? "premultiplied" : "straight");
        const CommandResult raw = run(std::string(VELMORA_CONVERT) + " " + quoted(file.string()) + " rgb:-");
        // 32 × 16 pixels of three bytes make 1,536. This is asserted first because the lambda
        // below indexes the output without a check.
        ASSERT_EQ(raw.output.size(), 32u * 16 * 3);
        // Reads row 8. Columns 4 and 28 lie well inside the transparent and opaque halves, away
        // from the compression artefacts around the edge at 16.
        const auto at = [&](int x, int c) { return int(std::uint8_t(raw.output[(8 * 32 + x) * 3 + c])); };
        EXPECT_GT(at(4, 0), 245);
        EXPECT_GT(at(4, 1), 245);
        EXPECT_GT(at(4, 2), 245);
        EXPECT_GT(at(28, 0), 240);
        EXPECT_LT(at(28, 1), 15);
        EXPECT_LT(at(28, 2), 15);
    }
}

TEST_F(ImageDestinationTest, LargeIccProfilesAreSplitAcrossJpegSegments)
{
    REQUIRE_TOOL(VELMORA_EXIFTOOL);
    REQUIRE_TOOL(VELMORA_IDENTIFY);
    Image image = gradient(40, 30, 3, 8);
    image.iccProfile = rgbProfile(150000);
    // More than two full segments, so the profile needs at least three and a wrong order or count
    // would show.
    ASSERT_GT(image.iccProfile.size(), 2u * 65519);
    const auto bytes = encode(ImageType::jpeg, image, {0.8, std::nullopt, {}});
    ASSERT_TRUE(bytes);
    const fsys::path file = save(ImageType::jpeg, *bytes);
    EXPECT_EQ(identify(file), "40 30 8 srgb");
    const CommandResult profile =
        run(std::string(VELMORA_EXIFTOOL) + " -b -ICC_Profile " + quoted(file.string()));
    // The profile is compared whole: a lost or swapped segment could leave a readable header in
    // front of damaged data.
    EXPECT_TRUE(Bytes(profile.output.begin(), profile.output.end()) == image.iccProfile);
}

} // namespace

namespace {

// JPEG carries an ICC profile in at most 255 APP2 segments of 65,519 profile bytes. A longer one
// cannot be carried: the pixels are converted to sRGB and no profile is written, rather than a
// chain of segments no reader can put together.
TEST_F(ImageDestinationTest, IccProfilesBeyondWhatJpegCanHoldAreConvertedToSrgb)
{
    REQUIRE_TOOL(VELMORA_CONVERT);
    REQUIRE_TOOL(VELMORA_EXIFTOOL);
    // 255 × 65,519 = 16,707,345 bytes, the most a chain of segments can carry.
    constexpr std::size_t capacity = 255 * 65519;
    for (const bool gray : {false, true}) {
        SCOPED_TRACE(gray ? "grey" : "RGB");
        const int channels = gray ? 1 : 3;
        // Linear light: 128 of 255 is 0.502, which sRGB's curve writes as 188.
        Image image = gradient(16, 8, channels, 8);
        std::fill(image.pixels.begin(), image.pixels.end(), 128);
        const auto sampleOf = [&](const fsys::path &file) {
            const CommandResult out = run(
                std::string(VELMORA_CONVERT) + " " + quoted(file.string()) + (gray ? " gray:-" : " rgb:-"));
            // Byte channels × 20 is the first sample of pixel 20, at column 4 of row 1. With no
            // output the answer is −1, far from both expected values.
            return out.output.empty() ? -1 : int(std::uint8_t(out.output[channels * 20]));
        };
        const auto profileOf = [&](const fsys::path &file) {
            return run(std::string(VELMORA_EXIFTOOL) + " -b -ICC_Profile " + quoted(file.string())).output;
        };

        // One byte past the capacity is the smallest size that has to trigger the conversion.
        image.iccProfile = velmora::imageio::test::HostileImages::iccProfile(1.0, capacity + 1, gray);
        auto bytes = encode(ImageType::jpeg, image, {1.0, std::nullopt, {}});
        ASSERT_TRUE(bytes);
        fsys::path file = save(ImageType::jpeg, *bytes, gray ? "over-grey" : "over");
        EXPECT_TRUE(profileOf(file).empty());
        EXPECT_NEAR(sampleOf(file), 188, 3);

        image.iccProfile = velmora::imageio::test::HostileImages::iccProfile(1.0, capacity - 3, gray);
        // Confirms that the generated profile still fits. A size rounded up to a multiple of four,
        // as ICC files use, would go from 16,707,342 to 16,707,344, one byte under the limit.
        ASSERT_LE(image.iccProfile.size(), capacity);
        bytes = encode(ImageType::jpeg, image, {1.0, std::nullopt, {}});
        ASSERT_TRUE(bytes);
        file = save(ImageType::jpeg, *bytes, gray ? "fits-grey" : "fits");
        EXPECT_EQ(profileOf(file).size(), image.iccProfile.size());
        // The two halves belong together: the same input must read 188 once converted and 128 when
        // its profile travels along.
        EXPECT_NEAR(sampleOf(file), 128, 2) << "samples stay in the profile's space";
    }
}

// Running out of memory while the JPEG's bytes grow ends the encode with no bytes, and leaves
// nothing half-freed behind.
TEST_F(ImageDestinationTest, JpegOutOfMemoryWhileWritingGivesNoBytes)
{
    // The picture takes 4.5 MB, so it is built before the limit is set. Random samples hardly
    // compress, which keeps the JPEG large too.
    Image noise = gradient(1500, 1000, 3, 8);
    std::mt19937 random(5);
    for (auto &v : noise.pixels)
        v = std::uint8_t(random());
    velmora::test::AllocationProbe::failAbove(512 * 1024);
    const auto starved = encode(ImageType::jpeg, noise, {1.0, std::nullopt, {}});
    // The limit is lifted before anything is checked, so it applies to the encode alone and not to
    // the test framework or later tests.
    velmora::test::AllocationProbe::failAbove(0);
    EXPECT_FALSE(starved);
    // Encoding the same picture again without the limit shows that memory was the cause of the
    // refusal and that the encoder still works after it.
    const auto bytes = encode(ImageType::jpeg, noise, {1.0, std::nullopt, {}});
    ASSERT_TRUE(bytes);
    // A file above 1 MiB cannot be held in one block of 512 KiB, so the starved run was bound to
    // meet the limit while its output grew.
    EXPECT_GT(bytes->size(), 1024u * 1024);
}

} // namespace
