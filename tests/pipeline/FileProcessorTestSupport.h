#pragma once

#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Image files for the file processor's tests, made on the spot.
namespace velmora::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readBytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

inline void writeBytes(const std::string &path, std::span<const std::uint8_t> bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `size` bytes that begin with the PNG signature and go on with `fill`: what the processor takes
// for a PNG from its first bytes, for tests whose engine is a stand-in.
inline Bytes imageLike(std::size_t size, std::uint8_t fill)
{
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes bytes(size, fill);
    std::copy_n(signature, std::min(size, sizeof signature), bytes.begin());
    return bytes;
}

// PNG files written chunk by chunk, so that a test controls every byte.
class PNGWriter
{
public:
    PNGWriter()
        : m_file {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}
    { }

    static void append32(Bytes &out, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    }

    void chunk(std::string_view type, const Bytes &data)
    {
        append32(m_file, static_cast<std::uint32_t>(data.size()));
        Bytes body(type.begin(), type.end());
        body.insert(body.end(), data.begin(), data.end());
        m_file.insert(m_file.end(), body.begin(), body.end());
        append32(m_file, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    }

    // IHDR of an 8-bit RGB image.
    void header(std::uint32_t width, std::uint32_t height)
    {
        Bytes data;
        append32(data, width);
        append32(data, height);
        data.insert(data.end(), {8, 2, 0, 0, 0});
        chunk("IHDR", data);
    }

    // The zlib stream of RGB pixels, each row behind filter byte 0.
    static Bytes compressedRows(const Bytes &rgb, std::uint32_t width, int level)
    {
        Bytes rows;
        for (std::size_t at = 0; at < rgb.size(); at += std::size_t(width) * 3) {
            rows.push_back(0);
            rows.insert(
                rows.end(), rgb.begin() + std::ptrdiff_t(at), rgb.begin() + std::ptrdiff_t(at + width * 3));
        }
        Bytes stream(compressBound(static_cast<uLong>(rows.size())));
        uLongf length = static_cast<uLongf>(stream.size());
        compress2(stream.data(), &length, rows.data(), static_cast<uLong>(rows.size()), level);
        stream.resize(length);
        return stream;
    }

    Bytes finish()
    {
        chunk("IEND", {});
        return std::move(m_file);
    }

private:
    Bytes m_file;
};

// An RGB PNG whose pixels are drawn at random from `colours` colours, stored without
// compression: large on disk, much smaller once re-encoded by any PNG encoder.
inline Bytes noisyPNG(std::uint32_t width, std::uint32_t height, int colours = 16, unsigned seed = 1)
{
    std::mt19937 random(seed);
    Bytes palette(std::size_t(colours) * 3);
    for (std::uint8_t &sample : palette)
        sample = static_cast<std::uint8_t>(random());
    Bytes rgb(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        std::copy_n(&palette[(random() % unsigned(colours)) * 3], 3, &rgb[i]);
    PNGWriter png;
    png.header(width, height);
    png.chunk("IDAT", PNGWriter::compressedRows(rgb, width, Z_NO_COMPRESSION));
    return png.finish();
}

// A two-frame animated PNG (acTL, two fcTL, IDAT and fdAT) of a 4×4 red square.
inline Bytes animatedPNG()
{
    constexpr std::uint32_t side = 4;
    Bytes rgb;
    for (std::uint32_t i = 0; i < side * side; ++i)
        rgb.insert(rgb.end(), {0xff, 0x00, 0x00});
    const Bytes pixels = PNGWriter::compressedRows(rgb, side, Z_BEST_COMPRESSION);

    PNGWriter png;
    png.header(side, side);
    Bytes control;
    PNGWriter::append32(control, 2); // frames
    PNGWriter::append32(control, 0); // loop forever
    png.chunk("acTL", control);
    const auto frameControl = [&](std::uint32_t sequence) {
        Bytes data;
        for (std::uint32_t v : {sequence, side, side, 0u, 0u})
            PNGWriter::append32(data, v);
        data.insert(data.end(), {0, 1, 0, 10, 0, 0}); // 1/10 s, no disposal, source blend
        png.chunk("fcTL", data);
    };
    frameControl(0);
    png.chunk("IDAT", pixels);
    frameControl(1);
    Bytes frame;
    PNGWriter::append32(frame, 2);
    frame.insert(frame.end(), pixels.begin(), pixels.end());
    png.chunk("fdAT", frame);
    return png.finish();
}

// A temporary folder that is also the user's data folder and home, so that the Trash used is
// inside it and the real one is never touched.
class Sandbox
{
public:
    Sandbox()
    {
        std::filesystem::create_directories(m_root / "home");
        std::filesystem::create_directories(m_root / "photos");
    }

    const std::string &root() const { return m_root.path(); }
    // An empty folder for images.
    std::string photos() const { return m_root / "photos"; }
    std::string trashFiles() const { return m_root / "data/Trash/files"; }
    std::string trashInfo() const { return m_root / "data/Trash/info"; }
    // The record of an item in the Trash.
    std::string infoFor(const std::string &pathInTrash) const
    {
        return trashInfo() + "/" + std::filesystem::path(pathInTrash).filename().string() + ".trashinfo";
    }

private:
    TemporaryFolder m_root;
    ScopedEnvironmentVariable m_dataHome {"XDG_DATA_HOME", m_root / "data"};
    ScopedEnvironmentVariable m_home {"HOME", m_root / "home"};
};

// The names in a folder, sorted; none when it does not exist.
inline std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The hidden temporary files a placement uses, left in a folder.
inline std::vector<std::string> temporariesIn(const std::string &folder)
{
    std::vector<std::string> names = namesIn(folder);
    std::erase_if(names, [](const std::string &name) { return !name.starts_with(".velmora-"); });
    return names;
}

// Whether libspng (a reader other than the one that wrote the file) decodes every pixel.
inline bool decodesAsPNG(std::span<const std::uint8_t> bytes)
{
    spng_ctx *context = spng_ctx_new(0);
    if (context == nullptr)
        return false;
    bool decoded = false;
    std::size_t size = 0;
    if (spng_set_png_buffer(context, bytes.data(), bytes.size()) == 0
        && spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) == 0) {
        std::vector<std::uint8_t> pixels(size);
        decoded = spng_decode_image(context, pixels.data(), size, SPNG_FMT_RGBA8, 0) == 0;
    }
    spng_ctx_free(context);
    return decoded;
}

} // namespace velmora::test
