#pragma once

// Image fixtures for the tests: small files written with the codec libraries
// themselves, so each test shows exactly the structure it is about.

#include "platform/imageio/Image.h"
#include "platform/imageio/ImageSource.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::imageio::test {

std::vector<std::uint8_t> readFile(const std::filesystem::path &path);

// A source together with the bytes it reads: a source does not copy them.
struct LoadedSource
{
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<ImageSource> source;

    explicit operator bool() const { return bool(source); }
    ImageSource *operator->() const { return source.get(); }
    ImageSource *get() const { return source.get(); }
};
LoadedSource load(std::vector<std::uint8_t> bytes);
std::filesystem::path corpusPath(std::string_view relative);
// Regular files of a corpus folder (recursively), sorted, without text files.
std::vector<std::filesystem::path> corpusFiles(std::string_view folder);

// An 8- or 16-bit image whose samples come from f(x, y, channel).
template<typename F>
Image makeImage(int width, int height, int channels, int bits, F f)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.bitsPerComponent = bits;
    image.pixels.resize(image.bytesPerRow() * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const std::size_t i = (std::size_t(y) * width + x) * channels + c;
                if (bits == 16)
                    reinterpret_cast<std::uint16_t *>(image.pixels.data())[i] = std::uint16_t(f(x, y, c));
                else
                    image.pixels[i] = std::uint8_t(f(x, y, c));
            }
    return image;
}

// Sample (x, y, c) of an image of either depth.
unsigned sampleAt(const Image &image, int x, int y, int c);

struct PNGChunk
{
    std::string type {};
    std::vector<std::uint8_t> data {};
    bool afterImageData = false;
};
struct PNGOptions
{
    std::vector<PNGChunk> chunks {};
    bool interlaced = false;
    std::optional<std::uint32_t> pixelsPerMetre {};
};
std::vector<std::uint8_t> encodePNG(const Image &image, const PNGOptions &options = {});

// A PNG whose IHDR claims width × height over a tiny, valid IDAT: for the size limits.
std::vector<std::uint8_t> pngWithHeader(std::uint32_t width, std::uint32_t height);

// An APNG of `frames` frames (acTL, fcTL, IDAT, then fcTL + fdAT per further frame).
std::vector<std::uint8_t> encodeApng(const Image &rgba, std::uint32_t frames);

struct JPEGOptions
{
    int quality = 95;
    int densityUnit = 0; // JFIF: 0 none, 1 per inch, 2 per cm
    int xDensity = 1;
    int yDensity = 1;
    std::vector<std::uint8_t> exif {}; // TIFF-header EXIF block for APP1
    std::vector<std::uint8_t> icc {};
    // ≥ 0: progressive, one scan per AC coefficient and component followed by this many successive
    // approximation refinements (grey images; at most 9).
    int refinementScans = -1;
};
// 1 channel grey, 3 RGB, 4 CMYK (written as Adobe CMYK: the samples are stored as given).
std::vector<std::uint8_t> encodeJPEG(const Image &image, const JPEGOptions &options = {});

// A TIFF-header EXIF block holding Orientation (and whatever else exiv2 needs to write one).
std::vector<std::uint8_t> exifWithOrientation(int orientation);

std::vector<std::uint8_t> encodeAnimatedWebP(const std::vector<Image> &rgbaFrames);
std::vector<std::uint8_t> encodeWebP(const Image &rgbOrRgba);

struct TIFFPage
{
    Image image {}; // samples in file order (8/16-bit); for bits < 8 pixels hold packed rows
    int bitsPerSample = 8; // 1, 4, 8, 16 (sub-byte only with one sample)
    int samplesPerPixel = 0; // 0: image.channels
    std::uint16_t photometric = 2;
    bool planar = false;
    bool tiled = false;
    std::uint16_t compression = 1;
    std::uint16_t predictor = 1;
    std::uint16_t extraSample = 0xffff; // EXTRASAMPLE_* for the last sample; 0xffff: none
    std::uint16_t orientation = 0; // 0: no tag
    float resolution = 0;
    std::uint16_t resolutionUnit = 2;
    std::vector<std::uint16_t> colormap {}; // 3 × 2^bits entries for palette images
    std::vector<std::uint8_t> icc {};
    bool withSubIfd = false; // write a reduced-resolution SubIFD below this page
};
std::vector<std::uint8_t> encodeTIFF(const std::vector<TIFFPage> &pages);

// A minimal HEIC (x265) of an RGB or RGBA image, optionally with irot/imir for an EXIF
// orientation, an EXIF block and an ICC profile. Empty when no HEVC encoder is available.
std::vector<std::uint8_t> encodeHEIC(const Image &rgb, int orientation, const std::vector<std::uint8_t> &exif,
    const std::vector<std::uint8_t> &icc = {});

} // namespace velmora::imageio::test
