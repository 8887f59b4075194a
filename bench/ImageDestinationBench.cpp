// The image service's encoders: Google Benchmark cases on generated 12-megapixel images, and the
// sweeps behind their settings, which bench/imageio-write-tradeoffs.sh runs on real files:
//
//   image_destination_bench                                   the benchmark cases
//   image_destination_bench png-sweep FILE.png...             PNG size/time per deflate setting
//   image_destination_bench jpeg-modes FILE.png...            baseline vs progressive per quality
//   image_destination_bench encode FORMAT IN.png OUT [quality Q] [crf C] [preset P] [progressive 0|1]
//                                                    [x265:NAME VALUE]...
//
// FORMAT is png, jpeg, heic or tiff. Input files are PNGs (read with libspng).

#include "platform/imageio/heif/HEICEncoder.h"
#include "platform/imageio/ImageDestination.h"
#include "platform/imageio/jpeg/JPEGEncoder.h"
#include "platform/imageio/png/PNGEncoder.h"
#include "platform/imageio/tiff/TIFFEncoder.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace velmora::imageio;

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- inputs -------------------------------------------------------------------------------------

std::optional<Image> loadPNG(const char *path)
{
    // A file that cannot be opened leaves the buffer empty; libspng then rejects it and the caller
    // gets nullopt, as for a damaged PNG.
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each failure below falls through the nested conditions to the one spng_ctx_free() at the
    // end, so an early return added in between would leak the context.
    spng_ctx *ctx = spng_ctx_new(0);
    // The limits have to be in place before the header is read: at most 65535 pixels a side, and 1
    // << 28 = 268,435,456 bytes for a chunk and for the chunk cache.
    spng_set_image_limits(ctx, 65535, 65535);
    spng_set_chunk_limits(ctx, 1 << 28, 1 << 28);
    spng_ihdr ihdr {};
    std::optional<Image> out;
    if (spng_set_png_buffer(ctx, file.data(), file.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0) {
        Image image;
        image.width = std::int32_t(ihdr.width);
        image.height = std::int32_t(ihdr.height);
        // SPNG_FMT_PNG keeps the file's own channels and depth, so grey and RGB images reach the
        // encoders without being widened to RGBA. Only palette images and depths below 8 bits
        // change format.
        int format = SPNG_FMT_PNG;
        switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            image.channels = 1;
            break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            image.channels = 2;
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            image.channels = 3;
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            image.channels = 4;
            break;
        default: // palette
            image.channels = 4;
            format = SPNG_FMT_RGBA8;
            break;
        }
        // Has to follow the switch, which may have replaced the format: a palette image is
        // expanded to 8-bit RGBA whatever the depth of its indices.
        image.bitsPerComponent = format == SPNG_FMT_PNG && ihdr.bit_depth == 16 ? 16 : 8;
        // Samples of 1, 2 or 4 bits are packed several to a byte, which Image's layout here does
        // not describe, so they are decoded to one byte each. In PNG only grey and palette images
        // have such depths.
        if (format == SPNG_FMT_PNG && ihdr.bit_depth < 8)
            format = image.channels == 1 ? SPNG_FMT_G8 : SPNG_FMT_RGBA8;
        std::size_t size = 0;
        if (spng_decoded_image_size(ctx, format, &size) == 0) {
            image.pixels.resize(size);
            // The size comparison guards the agreement between libspng's layout and the Image
            // fields set above; an image whose rows would be misread is dropped instead of
            // returned.
            if (spng_decode_image(ctx, image.pixels.data(), size, format, 0) == 0
                && size == image.bytesPerRow() * std::size_t(image.height))
                out = std::move(image);
        }
    }
    spng_ctx_free(ctx);
    return out;
}

// A photo stand-in: smooth colour fields, soft edges and sensor-like noise.
Image syntheticPhoto(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    // bytesPerRow() depends on the width and channels, so those are set first. The loop then
    // writes three bytes a pixel with no gap between rows.
    image.pixels.resize(image.bytesPerRow() * std::size_t(height));
    // The fixed seed repeats the same noise on every run, so encoded sizes can be compared between
    // runs.
    std::mt19937 noise(42);
    std::normal_distribution<float> grain(0.0f, 3.0f);
    std::uint8_t *p = image.pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / width, v = float(y) / height;
            // Before noise, red spans 30 to 210, green 30 to 190 and blue 30 to 170. Grain with a
            // deviation of 3 therefore seldom reaches the clamp, which keeps the conversion to a
            // byte in range.
            const float base[3] = {120 + 90 * std::sin(6.0f * u + 2.0f * v),
                110 + 80 * std::cos(4.0f * v - 3.0f * u), 100 + 70 * std::sin(9.0f * u * v + 1.0f)};
            for (float c : base)
                *p++ = std::uint8_t(std::clamp(c + grain(noise), 0.0f, 255.0f));
        }
    }
    return image;
}

// A screenshot stand-in: flat panels, hairlines and rows of glyph-like marks, with alpha.
Image syntheticScreenshot(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.pixels.resize(image.bytesPerRow() * std::size_t(height));
    std::uint8_t *p = image.pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            // At width 2880 the sidebar covers x below 576. Text rows repeat every 48 pixels, with
            // marks on rows 15 to 33 of each; every seventh 9-pixel cell stays empty like a word
            // gap. For x = 600, y = 20: 600 / 9 = 66, 66 % 7 = 3, and (4200 + 60) % 11 = 3, which
            // is below 5, so the pixel is a dark 30.
            const bool sidebar = x < width / 5;
            const bool line = y % 48 == 0 || x == width / 5;
            const bool glyph =
                !sidebar && y % 48 > 14 && y % 48 < 34 && (x / 9) % 7 != 0 && ((x * 7 + y * 3) % 11) < 5;
            const std::uint8_t v = line ? 200 : glyph ? 30 : sidebar ? 236 : 252;
            p[0] = v;
            p[1] = v;
            // Lowering blue by 6 tints the sidebar (236, 236, 230), so the image is not pure grey
            // and cannot be reduced to a grey one without loss.
            p[2] = std::uint8_t(sidebar ? v - 6 : v);
            p[3] = 255;
        }
    }
    return image;
}

// Generated on first use and kept for the later cases. Callers pass it as an argument to
// runEncode(), so the generation is finished before the timing loop begins.
const Image &photo12mp()
{
    static const Image image = syntheticPhoto(4000, 3000);
    return image;
}

const Image &screenshot()
{
    static const Image image = syntheticScreenshot(2880, 1800);
    return image;
}

// ---- benchmark cases ----------------------------------------------------------------------------

template<typename Encode>
void runEncode(benchmark::State &state, const Image &image, Encode encode)
{
    // Holds the size of the last output. The image is the same in each iteration, so one size
    // stands for the run.
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto out = encode(image);
        if (!out) {
            state.SkipWithError("encoder failed");
            return;
        }
        bytes = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    state.counters["bytes"] = double(bytes);
    // The counter takes the megapixels of one iteration; the library multiplies by the iterations
    // and divides by the time. Four passes over a 12-megapixel image in 2 seconds give 24 MP/s.
    state.counters["MP/s"] = benchmark::Counter(
        double(image.width) * image.height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PngScreenshot(benchmark::State &state)
{
    runEncode(state, screenshot(), [](const Image &image) { return PNGEncoder::encode(image, {}); });
}
BENCHMARK(BM_PngScreenshot)->Unit(benchmark::kMillisecond);

void BM_PngPhoto(benchmark::State &state)
{
    runEncode(state, photo12mp(), [](const Image &image) { return PNGEncoder::encode(image, {}); });
}
BENCHMARK(BM_PngPhoto)->Unit(benchmark::kMillisecond);

void BM_JpegPhoto(benchmark::State &state)
{
    // Benchmark arguments are integers, so quality is registered in percent: Arg(65) becomes 0.65.
    const double quality = double(state.range(0)) / 100.0;
    runEncode(state, photo12mp(), [quality](const Image &image) {
        return JPEGEncoder::encode(image, {quality, std::nullopt, {}});
    });
}
BENCHMARK(BM_JpegPhoto)->Arg(65)->Arg(80)->Arg(90)->Unit(benchmark::kMillisecond);

void BM_HeicPhoto(benchmark::State &state)
{
    const double quality = double(state.range(0)) / 100.0;
    runEncode(state, photo12mp(), [quality](const Image &image) {
        return HEICEncoder::encode(image, {quality, std::nullopt, {}});
    });
}
// The count is fixed at two, so the library does not repeat the case until its minimum time is
// reached.
BENCHMARK(BM_HeicPhoto)->Arg(80)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TiffPhoto(benchmark::State &state)
{
    runEncode(state, photo12mp(), [](const Image &image) { return TIFFEncoder::encode(image, {}); });
}
BENCHMARK(BM_TiffPhoto)->Unit(benchmark::kMillisecond);

// ---- sweeps -------------------------------------------------------------------------------------

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Best of `runs` wall times, and the last output.
template<typename Encode>
std::pair<double, std::optional<Bytes>> timed(int runs, Encode encode)
{
    // Starts above any real duration so the first run replaces it. The minimum is the run least
    // disturbed by other load. A failed encode is timed like the rest, so callers have to check
    // the optional, which reflects the last run only.
    double best = 1e300;
    std::optional<Bytes> out;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        out = encode();
        best = std::min(best, milliseconds(std::chrono::steady_clock::now() - start));
    }
    return {best, std::move(out)};
}

// Prints tab-separated rows, one for each variant and file, then one for the encoder's own choice.
// A failed encode shows as 0 bytes. The first unreadable file ends the sweep with status 1, after
// the rows of the files before it are already out.
int pngSweep(int count, char **files)
{
    struct Variant
    {
        const char *name;
        PNGEncoder::Settings settings;
    };
    // The first value is -1 in the adaptive rows and a libpng filter constant in the others; then
    // come the deflate level, strategy and memory level that the label spells out. The labels are
    // typed by hand, so a changed setting needs its label changed too. The last two rows use the
    // encoder's own constants and follow it.
    const Variant variants[] = {
        {"adaptive z6 filtered m8 (libpng default)", {-1, 6, Z_FILTERED, 8, 15}},
        {"adaptive z9 filtered m8 (optipng -o1 trial)", {-1, 9, Z_FILTERED, 8, 15}},
        {"adaptive z9 default m9", {-1, 9, Z_DEFAULT_STRATEGY, 9, 15}},
        {"adaptive z3 filtered m9", {-1, 3, Z_FILTERED, 9, 15}},
        {"adaptive z7 filtered m9", {-1, 7, Z_FILTERED, 9, 15}},
        {"paeth z9 filtered m9", {PNG_FILTER_PAETH, 9, Z_FILTERED, 9, 15}},
        {"up z9 default m9", {PNG_FILTER_UP, 9, Z_DEFAULT_STRATEGY, 9, 15}},
        {"none z6 default m9", {PNG_FILTER_NONE, 6, Z_DEFAULT_STRATEGY, 9, 15}},
        {"none z9 default m9 (flat trial)", PNGEncoder::kFlatTrial},
        {"adaptive rle m9 (photographic trial)", PNGEncoder::kPhotographicTrial},
    };
    std::printf("file\tvariant\tbytes\tms\n");
    for (int i = 0; i < count; ++i) {
        const auto image = loadPNG(files[i]);
        if (!image) {
            std::fprintf(stderr, "cannot read %s\n", files[i]);
            return 1;
        }
        for (const Variant &v : variants) {
            const auto [ms, out] = timed(3, [&] { return PNGEncoder::encode(*image, {}, v.settings); });
            std::printf("%s\t%s\t%zu\t%.1f\n", files[i], v.name, out ? out->size() : 0, ms);
        }
        // Called without settings, the encoder picks for itself, so this time covers its whole
        // selection and can be set against the single trials above.
        const auto [ms, out] = timed(3, [&] { return PNGEncoder::encode(*image, {}); });
        std::printf(
            "%s\t%s\t%zu\t%.1f\n", files[i], "chosen: smaller of the two trials", out ? out->size() : 0, ms);
    }
    return 0;
}

int jpegModes(int count, char **files)
{
    std::printf("file\tquality\tbaseline bytes\tprogressive bytes\tbaseline ms\tprogressive ms\n");
    for (int i = 0; i < count; ++i) {
        const auto image = loadPNG(files[i]);
        if (!image) {
            std::fprintf(stderr, "cannot read %s\n", files[i]);
            return 1;
        }
        // The same qualities as the BM_JpegPhoto arguments 65, 80 and 90, here on real files. Both
        // modes share one properties object, so the progressive setting is the only difference
        // between the columns.
        for (double quality : {0.65, 0.8, 0.9}) {
            const EncodeProperties properties {quality, std::nullopt, {}};
            const auto [baseMs, base] =
                timed(3, [&] { return JPEGEncoder::encode(*image, properties, {false}); });
            const auto [progMs, prog] =
                timed(3, [&] { return JPEGEncoder::encode(*image, properties, {true}); });
            std::printf("%s\t%.2f\t%zu\t%zu\t%.1f\t%.1f\n", files[i], quality, base ? base->size() : 0,
                prog ? prog->size() : 0, baseMs, progMs);
        }
    }
    return 0;
}

int encodeOne(int argc, char **argv)
{
    // The program name and the mode word are already stripped: argv[0] is the format, argv[1] the
    // input, argv[2] the output, and options start at argv[3].
    if (argc < 3)
        return 2;
    const std::string format = argv[0];
    const auto image = loadPNG(argv[1]);
    if (!image) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    EncodeProperties properties;
    HEICEncoder::Settings heic;
    JPEGEncoder::Settings jpeg;
    // heic.preset is a bare pointer, so this string owns the text and has to outlive the encode
    // call. The pointer is taken after the option loop because assigning a new preset can move the
    // string's buffer.
    std::string preset = heic.preset;
    // Options are read as key and value pairs; a last key without a value is ignored. Quality goes
    // to each format through the properties, progressive reaches only JPEG, and crf and preset
    // only HEIC. A key that matches none of these names is added to the HEIC parameters, so a
    // misspelt one is not reported here.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "quality")
            properties.quality = std::atof(argv[i + 1]);
        else if (key == "crf")
            heic.crf = std::atof(argv[i + 1]);
        else if (key == "preset")
            preset = argv[i + 1];
        else if (key == "progressive")
            jpeg.progressive = std::atoi(argv[i + 1]) != 0;
        else
            heic.parameters.emplace_back(key, argv[i + 1]); // e.g. x265:psy-rd 0
    }
    heic.preset = preset.c_str();
    // The return type is spelled out because the branches return different types, the last one a
    // bare nullopt. An unknown format takes that path and ends with status 1 and no output file.
    const auto [ms, out] = timed(1, [&]() -> std::optional<Bytes> {
        if (format == "png")
            return PNGEncoder::encode(*image, properties);
        if (format == "jpeg")
            return JPEGEncoder::encode(*image, properties, jpeg);
        if (format == "heic")
            return HEICEncoder::encode(*image, properties, heic);
        if (format == "tiff")
            return TIFFEncoder::encode(*image, properties);
        return std::nullopt;
    });
    if (!out)
        return 1;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the size and time are printed.
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char *>(out->data()), std::streamsize(out->size()));
    std::printf("%zu\t%.1f\n", out->size(), ms);
    return 0;
}

} // namespace

// Metadata support is initialized first because each path below may encode. A known mode word runs
// its sweep and returns without touching Google Benchmark; other arguments are left for the
// library.
int main(int argc, char **argv)
{
    initializeMetadataSupport();
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // sweeps report as they go
    if (argc > 1) {
        const std::string mode = argv[1];
        if (mode == "png-sweep")
            return pngSweep(argc - 2, argv + 2);
        if (mode == "jpeg-modes")
            return jpegModes(argc - 2, argv + 2);
        if (mode == "encode")
            return encodeOne(argc - 2, argv + 2);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize() removes the flags it knows from argv, so whatever remains, such as a misspelt
    // mode word, is reported and ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
