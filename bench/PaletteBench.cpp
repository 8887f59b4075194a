// Palette PNG benchmarks, and the measuring tool behind bench/palette-vs-pngquant.
//
//   palette_bench [benchmark flags]
//       Google Benchmark kernels (quantize, remap, deflate, write) on a generated photo-like
//       2880 × 1800 raster, or on the PNG named by VELMORA_BENCH_IMAGE.
//   palette_bench encode IN.png OUT.png [--repeat N] [--colors N] [--dither X]
//       Our palette path on IN (quantize, indexed PNG at level 9, file written); one JSON line
//       with the best and median time, file size, error and peak extra memory.
//   palette_bench psnr ORIGINAL.png OTHER.png
//       One JSON line: PSNR of OTHER against ORIGINAL, both decoded with libspng.
//   palette_bench deflate IN.png [--repeat N]
//       One JSON line: ParallelDeflate against one zlib stream (level 9) on IN's indexed scanlines.

#include "engine/ColorQuantizer.h"
#include "engine/ColorQuantizerInternals.h"
#include "engine/IndexedPNGWriter.h"
#include "engine/ParallelDeflate.h"
#include "platform/dispatch/Dispatch.h"

#include <benchmark/benchmark.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Measures palette PNG encoding, either through one command that prints a JSON line or through
// Google Benchmark kernels; main chooses by the first argument. The commands decode PNG files into
// a Raster. ColorQuantizer turns a Raster into an indexed image, which is then written as a PNG or
// laid out as scanlines to compare ParallelDeflate with a single zlib stream. Most kernels share
// the raster that benchImage builds on first use. Those that take a core count set dispatch's
// override and must put it back to 0, or later kernels would inherit it.
struct Raster
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> rgba; // premultiplied, tightly packed
    // Holds until decodePNG meets an alpha below 255; psnrCommand uses it to choose the channels
    // it compares.
    bool opaque = true;
    std::int64_t bytesPerRow() const { return 4 * width; }
};

// Empty only if the file cannot be opened; an empty file gives an empty vector.
std::optional<std::vector<std::uint8_t>> readFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool writeFile(const char *path, const std::vector<std::uint8_t> &bytes)
{
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes what is still buffered, so a full disk may show up only here. It stands first
    // in the condition so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

// Straight RGBA8 as decoded, then premultiplied the way the engine's bitmaps are.
std::optional<Raster> decodePNG(const char *path, bool premultiply = true)
{
    const auto file = readFile(path);
    if (!file)
        return std::nullopt;
    spng_ctx *ctx = spng_ctx_new(0);
    spng_ihdr ihdr{};
    std::size_t size = 0;
    Raster raster;
    // libspng returns 0 on success, and the chain stops at the first failure. The context reads
    // straight from the file's bytes, so they must outlive it.
    bool ok = ctx && spng_set_png_buffer(ctx, file->data(), file->size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0
        && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok) {
        raster.width = ihdr.width;
        raster.height = ihdr.height;
        raster.rgba.resize(size);
        // SPNG_DECODE_TRNS applies the tRNS chunk, so transparency stored beside a palette or a
        // key colour arrives as alpha.
        ok = spng_decode_image(ctx, raster.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    }
    // Reached on success and failure alike; freeing a null context does nothing.
    spng_ctx_free(ctx);
    if (!ok)
        return std::nullopt;
    for (std::size_t i = 0; i < raster.rgba.size(); i += 4) {
        const unsigned a = raster.rgba[i + 3];
        if (a == 255)
            continue;
        raster.opaque = false;
        // Adding 127 before the division rounds to the nearest value: 200 at alpha 128 gives
        // (25600 + 127) / 255 = 100.
        if (premultiply)
            for (int c = 0; c < 3; ++c)
                raster.rgba[i + c] = std::uint8_t((raster.rgba[i + c] * a + 127) / 255);
    }
    return raster;
}

// Smooth ramps with texture and noise: a stand-in photograph for the kernels.
Raster generatedPhoto(std::int64_t w, std::int64_t h)
{
    Raster raster;
    raster.width = w;
    raster.height = h;
    raster.rgba.resize(std::size_t(w * h * 4));
    // The seed is fixed and the standard defines this generator's sequence, so the noise is the
    // same in every run.
    std::mt19937 rng(42);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const double u = double(x) / double(w), v = double(y) / double(h);
            // Noise from -6 to 6, drawn once per pixel and added to all three channels, so it
            // shifts brightness more than hue.
            const int n = int(rng() % 13) - 6;
            // Clamped before the cast so that a byte cannot wrap; with the ramps below the values
            // stay within 22 to 234.
            const auto px = [&](double value) { return std::uint8_t(std::clamp(int(value) + n, 0, 255)); };
            std::uint8_t *p = &raster.rgba[std::size_t((y * w + x) * 4)];
            p[0] = px(128 + 100 * std::sin(6 * u + 2 * v));
            p[1] = px(120 + 90 * std::cos(5 * v - 3 * u * v));
            p[2] = px(110 + 80 * std::sin(9 * u * v + 1));
            p[3] = 255;
        }
    return raster;
}

// Flat panels, a few text and accent colours: a user-interface screenshot of at most 256 colours.
Raster generatedScreenshot(std::int64_t w, std::int64_t h)
{
    Raster raster;
    raster.width = w;
    raster.height = h;
    raster.rgba.resize(std::size_t(w * h * 4));
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint8_t *p = &raster.rgba[std::size_t((y * w + x) * 4)];
            // Text appears in every other band of 34 rows, on about 4 of 23 pixels. At y = 136
            // (band 4), x = 500 gives 3636 % 23 = 2 and is text, while x = 501 gives 9 and is not.
            const bool sidebar = x < w / 6, header = y < 110, text = (y / 34) % 2 == 0 && (x * 7 + y) % 23 < 4;
            // Takes 200 values, 40 to 239. With the header, sidebar and panel colours the picture
            // has at most 203 colours, which keeps it within the 256 that
            // BM_QuantizeExactScreenshot asks for.
            const std::uint8_t shade = std::uint8_t(40 + (x / 5 + y / 7) % 200);
            // The header wins over the sidebar, the sidebar over text, and what is left is panel.
            const std::uint8_t c[3] = {header ? std::uint8_t(79) : sidebar ? std::uint8_t(238) : text ? shade : std::uint8_t(250),
                                       header ? std::uint8_t(70) : sidebar ? std::uint8_t(240) : text ? shade : std::uint8_t(250),
                                       header ? std::uint8_t(229) : sidebar ? std::uint8_t(246) : text ? std::uint8_t(60) : std::uint8_t(252)};
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    return raster;
}

// The steady clock is not moved by changes to the system time.
double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Peak memory above the moment of the call (Linux: the high-water mark is reset first).
class PeakMemory
{
public:
    PeakMemory()
    {
        // Writing 5 resets the process's high-water mark to its current resident size. If the file
        // cannot be opened, an earlier and higher peak stays in the result.
        if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        // Read after the reset, so the base and the mark start from about the same level.
        m_base = status("VmRSS:");
    }
    // The kernel reports both values in kB, hence the factor of 1024.
    long long extraBytes() const { return (status("VmHWM:") - m_base) * 1024; }

private:
    // Finds the line that starts with the key; atoll skips the blanks before the number and stops
    // at the unit. A missing key gives 0.
    static long long status(const char *key)
    {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0)
                return std::atoll(line.c_str() + std::strlen(key));
        return 0;
    }
    long long m_base = 0;
};

// The colour and dither defaults are the values the quantize kernels pass, 256 and 0.8.
struct Options
{
    int repeat = 1;
    int colors = 256;
    float dither = 0.8f;
};

// Reads key and value pairs from argument number first on. An unknown key is skipped along with
// its value, and a last key without a value is ignored.
Options parseOptions(int argc, char **argv, int first)
{
    Options options;
    for (int i = first; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        // At least one run, because the median and the minimum need a time to work on.
        if (key == "--repeat")
            options.repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--colors")
            options.colors = std::atoi(argv[i + 1]);
        else if (key == "--dither")
            options.dither = float(std::atof(argv[i + 1]));
    }
    return options;
}

// Sorts its own copy and needs at least one value. An even count averages the middle two: 4, 1, 3,
// 2 gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The PNG is decoded once, outside the timing; each run then times quantizing, encoding and
// writing the file.
int encodeCommand(const char *in, const char *out, const Options &options)
{
    const auto raster = decodePNG(in);
    if (!raster) {
        std::fprintf(stderr, "cannot decode %s\n", in);
        return 1;
    }
    // The process-wide worker pool lives as long as the application: start it before measuring.
    dispatch::concurrentPerform(std::size_t(dispatch::activeProcessorCount()), [](std::size_t) {});
    std::vector<double> times, quantizeTimes;
    std::size_t bytes = 0, colors = 0;
    double mse = 0;
    bool exact = false;
    long long peak = 0;
    for (int run = 0; run < options.repeat; ++run) {
        // The first run's peak counts every allocation; later runs reuse freed memory.
        const PeakMemory memory;
        const auto start = std::chrono::steady_clock::now();
        const QuantizedImage image = ColorQuantizer::quantize(raster->rgba.data(), raster->width, raster->height,
                                                              raster->bytesPerRow(), options.colors, options.dither);
        // A lap time: the clock keeps running, so the total taken after the write includes this
        // part.
        quantizeTimes.push_back(elapsedMs(start));
        const auto png = IndexedPNGWriter::encode(image, std::nullopt, 9);
        if (!png || !writeFile(out, *png)) {
            std::fprintf(stderr, "cannot write %s\n", out);
            return 1;
        }
        times.push_back(elapsedMs(start));
        if (run == 0)
            peak = memory.extraBytes();
        // Overwritten by each run, so the JSON line shows the last run's figures beside the best
        // and median times.
        bytes = png->size();
        colors = image.palette.size();
        mse = image.meanSquaredError;
        exact = image.isExact;
    }
    std::printf("{\"tool\":\"velmora\",\"image\":\"%s\",\"width\":%lld,\"height\":%lld,\"processors\":%d,"
                "\"bestMs\":%.2f,\"medianMs\":%.2f,\"quantizeMs\":%.2f,\"bytes\":%zu,\"colors\":%zu,\"exact\":%s,"
                "\"paletteMSE\":%.4f,\"rasterBytes\":%zu,\"peakExtraBytes\":%lld}\n",
                in, (long long)raster->width, (long long)raster->height, dispatch::activeProcessorCount(),
                *std::min_element(times.begin(), times.end()), median(times), median(quantizeTimes), bytes, colors,
                exact ? "true" : "false", mse, raster->rgba.size(), peak);
    return 0;
}

// Both pictures must decode and have the same size; otherwise nothing goes to standard output and
// the exit status is 1.
int psnrCommand(const char *original, const char *other)
{
    const auto a = decodePNG(original);
    const auto b = decodePNG(other);
    if (!a || !b || a->width != b->width || a->height != b->height) {
        std::fprintf(stderr, "cannot compare %s with %s\n", original, other);
        return 1;
    }
    // Opaque images over R, G, B; with alpha over premultiplied R, G, B, A.
    const int channels = a->opaque && b->opaque ? 3 : 4;
    double sum = 0;
    for (std::size_t i = 0; i < a->rgba.size(); i += 4)
        for (int c = 0; c < channels; ++c) {
            const double d = double(a->rgba[i + c]) - double(b->rgba[i + c]);
            sum += d * d;
        }
    // The mean is over channel samples: pixels times 3 or 4.
    const double mse = sum / (double(a->rgba.size() / 4) * channels);
    // 65025 is 255 squared, the largest squared difference. An error of 65.025 gives 10 *
    // log10(1000) = 30 dB. Identical images have no finite PSNR and are reported as 99.
    const double psnr = mse > 0 ? 10 * std::log10(65025.0 / mse) : 99.0;
    std::printf("{\"original\":\"%s\",\"other\":\"%s\",\"mse\":%.4f,\"psnr\":%.3f}\n", original, other, mse, psnr);
    return 0;
}

std::optional<std::vector<std::uint8_t>> singleZlibStream(const std::vector<std::uint8_t> &input, int level)
{
    z_stream stream{};
    // Positive window bits ask for a zlib header and checksum around the data; chunkBalanceBound
    // passes -15 for bare deflate data.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // Room for the worst case, so a single deflate call with Z_FINISH can complete the stream; any
    // status but Z_STREAM_END counts as failure.
    std::vector<std::uint8_t> out(deflateBound(&stream, uLong(input.size())) + 64);
    stream.next_in = const_cast<Bytef *>(input.data());
    stream.avail_in = uInt(input.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// Quantizes with 256 colours and dither 0.8 whatever the command line says, then returns the
// uncompressed scanlines at the bit depth that fits the palette.
std::vector<std::uint8_t> scanlinesOf(const Raster &raster)
{
    const QuantizedImage image =
        ColorQuantizer::quantize(raster.rgba.data(), raster.width, raster.height, raster.bytesPerRow(), 256, 0.8f);
    return IndexedPNGWriter::imageData(image, IndexedPNGWriter::bitDepth(image.palette.size()));
}

// Each chunk of ParallelDeflate's layout compressed alone, one after another (same zlib calls):
// the sum of their times over the slowest is the best speed-up any schedule could reach.
double chunkBalanceBound(const std::vector<std::uint8_t> &data, int level)
{
    const std::size_t chunks = ParallelDeflate::chunkCount(data.size());
    // Rounded up, so the last chunk takes the shorter rest: 10 bytes in 3 chunks are split 4, 4
    // and 2.
    const std::size_t size = (data.size() + chunks - 1) / chunks;
    double total = 0, slowest = 0;
    for (std::size_t k = 0; k < chunks; ++k) {
        const auto start = std::chrono::steady_clock::now();
        z_stream stream{};
        deflateInit2(&stream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        const std::size_t begin = k * size, end = std::min(begin + size, data.size());
        // Every chunk but the first is primed with the input before it, up to deflate's 32 KiB
        // window, so matches can reach back across the border. A chunk starting at 20000 gets all
        // 20000 bytes.
        if (begin > 0) {
            const std::size_t dictionary = std::min<std::size_t>(begin, 32768);
            deflateSetDictionary(&stream, data.data() + begin - dictionary, uInt(dictionary));
        }
        std::vector<std::uint8_t> out(deflateBound(&stream, uLong(end - begin)) + 64);
        stream.next_in = const_cast<Bytef *>(data.data() + begin);
        stream.avail_in = uInt(end - begin);
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        // Only the last chunk ends the deflate stream. A sync flush brings the others to a byte
        // boundary, where the next piece can be joined on.
        deflate(&stream, k + 1 == chunks ? Z_FINISH : Z_SYNC_FLUSH);
        deflateEnd(&stream);
        const double ms = elapsedMs(start);
        total += ms;
        slowest = std::max(slowest, ms);
    }
    // Chunks of 10, 10 and 20 ms give 40 / 20 = 2: even with three cores the slowest chunk sets
    // the pace.
    return total / slowest;
}

int deflateCommand(const char *in, const Options &options)
{
    const auto raster = decodePNG(in);
    if (!raster) {
        std::fprintf(stderr, "cannot decode %s\n", in);
        return 1;
    }
    // Prepared once, so the times below cover compression alone and both ways get the same bytes.
    const std::vector<std::uint8_t> data = scanlinesOf(*raster);
    std::vector<double> parallel, single;
    std::size_t parallelBytes = 0, singleBytes = 0;
    // The two ways take turns within each run, so a slow spell of the machine is likelier to touch
    // both than to favour one.
    for (int run = 0; run < options.repeat; ++run) {
        auto start = std::chrono::steady_clock::now();
        const auto p = ParallelDeflate::zlibStream(data, 9);
        parallel.push_back(elapsedMs(start));
        start = std::chrono::steady_clock::now();
        const auto s = singleZlibStream(data, 9);
        single.push_back(elapsedMs(start));
        if (!p || !s)
            return 1;
        parallelBytes = p->size();
        singleBytes = s->size();
    }
    const double p = median(parallel), s = median(single);
    const std::size_t chunks = ParallelDeflate::chunkCount(data.size());
    const int cores = dispatch::activeProcessorCount();
    // The goal is 70 % of the smaller of cores and chunks: 8 cores with 5 chunks give 3.5. A
    // sizeRatio above 1 means the parallel output is the larger one.
    std::printf("{\"image\":\"%s\",\"inputBytes\":%zu,\"processors\":%d,\"chunks\":%zu,\"parallelMs\":%.2f,"
                "\"singleMs\":%.2f,\"speedup\":%.2f,\"goalSpeedup\":%.2f,\"balanceBound\":%.2f,"
                "\"parallelBytes\":%zu,\"singleBytes\":%zu,\"sizeRatio\":%.4f}\n",
                in, data.size(), cores, chunks, p, s, s / p, 0.7 * double(std::min<std::size_t>(cores, chunks)),
                chunkBalanceBound(data, 9), parallelBytes, singleBytes, double(parallelBytes) / double(singleBytes));
    return 0;
}

// ---- Google Benchmark kernels --------------------------------------------------------------

const Raster &benchImage()
{
    // If the variable is unset, or names a file that does not decode, the generated photo is used,
    // with no message.
    static const Raster raster = [] {
        if (const char *path = std::getenv("VELMORA_BENCH_IMAGE"))
            if (auto decoded = decodePNG(path))
                return std::move(*decoded);
        return generatedPhoto(2880, 1800);
    }();
    return raster;
}

void BM_Quantize(benchmark::State &state)
{
    const Raster &r = benchImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(ColorQuantizer::quantize(r.rgba.data(), r.width, r.height, r.bytesPerRow(), 256, 0.8f));
    // Throughput is counted in bytes of RGBA input, four per pixel.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(r.rgba.size()));
}

void BM_QuantizeExactScreenshot(benchmark::State &state)
{
    static const Raster r = generatedScreenshot(2880, 1800);
    for (auto _ : state) {
        const QuantizedImage image =
            ColorQuantizer::quantize(r.rgba.data(), r.width, r.height, r.bytesPerRow(), 256, 0.8f);
        // Guards the meaning of the number: if the picture left the exact route, this would time
        // something else.
        if (!image.isExact)
            state.SkipWithError("the screenshot should take the exact route");
        benchmark::DoNotOptimize(image);
    }
}

void BM_Histogram(benchmark::State &state)
{
    const Raster &r = benchImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ColorQuantizer::histogramEntries(r.rgba.data(), r.width, r.height, r.bytesPerRow(), false));
}

void BM_MedianCutAndRefine(benchmark::State &state)
{
    const Raster &r = benchImage();
    // Built once outside the loop; BM_Histogram times this step by itself.
    const auto entries = ColorQuantizer::histogramEntries(r.rgba.data(), r.width, r.height, r.bytesPerRow(), false);
    for (auto _ : state) {
        // Every iteration starts from a fresh copy of the same entries, and the copying is part of
        // the measured time.
        auto work = entries;
        auto palette = ColorQuantizer::medianCut(work, 256);
        // Up to 60000 entries get three refining passes, larger histograms one.
        for (int i = 0; i < (work.size() < 60'001 ? 3 : 1); ++i)
            ColorQuantizer::refine(palette, work);
        benchmark::DoNotOptimize(ColorQuantizer::paletteError(palette, work));
    }
    state.counters["entries"] = double(entries.size());
}

void BM_Remap(benchmark::State &state)
{
    const Raster &r = benchImage();
    // Set before the palette is made, but only the remapping in the loop is timed.
    dispatch::setActiveProcessorCountOverride(int(state.range(0)));
    auto entries = ColorQuantizer::histogramEntries(r.rgba.data(), r.width, r.height, r.bytesPerRow(), false);
    auto refined = ColorQuantizer::medianCut(entries, 256);
    const auto palette = ColorQuantizer::finalPalette(refined, 256, false, false, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ColorQuantizer::remap(r.rgba.data(), r.width, r.height, r.bytesPerRow(), palette, false, 18, 0.8f));
    dispatch::setActiveProcessorCountOverride(0);
}

void BM_ParallelDeflate(benchmark::State &state)
{
    // Static because Google Benchmark calls this function repeatedly, for each argument and while
    // it settles the iteration count; the quantizing is then done only once.
    static const std::vector<std::uint8_t> data = scanlinesOf(benchImage());
    dispatch::setActiveProcessorCountOverride(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ParallelDeflate::zlibStream(data, 9));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
    // Read while the override is still in force, under the same setting as the timed runs.
    state.counters["chunks"] = double(ParallelDeflate::chunkCount(data.size()));
    dispatch::setActiveProcessorCountOverride(0);
}

// The baseline for BM_ParallelDeflate: the same scanlines and level in one stream on the calling
// thread.
void BM_SingleZlibStream(benchmark::State &state)
{
    static const std::vector<std::uint8_t> data = scanlinesOf(benchImage());
    for (auto _ : state)
        benchmark::DoNotOptimize(singleZlibStream(data, 9));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

BENCHMARK(BM_Quantize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuantizeExactScreenshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianCutAndRefine)->Unit(benchmark::kMillisecond);
// The arguments are core counts. Real time is reported because the main thread's CPU time would
// miss the work of other threads.
BENCHMARK(BM_Remap)->Arg(1)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelDeflate)->Arg(1)->Arg(2)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SingleZlibStream)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    // A command with too few arguments falls through to Google Benchmark, which reports the words
    // as unrecognized, and the program returns 1.
    if (command == "encode" && argc >= 4)
        return encodeCommand(argv[2], argv[3], parseOptions(argc, argv, 4));
    if (command == "psnr" && argc >= 4)
        return psnrCommand(argv[2], argv[3]);
    if (command == "deflate" && argc >= 3)
        return deflateCommand(argv[2], parseOptions(argc, argv, 3));
    // Removes the flags it knows from argv, so whatever is left for the next check is a mistake.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
