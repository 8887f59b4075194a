// The read side of the image service on a 12-megapixel photo: full JPEG decode, a quarter-size
// thumbnail with and without shrink-on-load (DCT scaling), and the Lanczos3 resampler's throughput
// on 1, 2 and all cores.
//
// The photo is made once per run from a desktop background (mate-backgrounds; scripts/bootstrap
// --bench installs it), resampled to 4000 × 3000 and encoded with libjpeg at quality 90.

#include "platform/dispatch/Dispatch.h"
#include "platform/imageio/ImageSource.h"
#include "platform/imageio/ImageSourceBase.h"
#include "platform/imageio/LanczosResampler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

using namespace velmora;
using namespace velmora::imageio;

namespace {

// Times opening, decoding and shrinking one JPEG, and resampling its pixels. Photo::get() builds
// the picture once, as JPEG bytes and as pixels, and each benchmark asks for it before its loop,
// so that work stays out of the timing. The decode and thumbnail benchmarks open a new ImageSource
// over the bytes in every iteration; the Lanczos one starts from the pixels, sets dispatch's core
// count override for its loop and puts it back to 0 afterwards.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr const char *kBackgrounds[] = {
    "/usr/share/backgrounds/mate/nature/Wood.jpg",
    "/usr/share/backgrounds/mate/nature/Garden.jpg",
    "/usr/share/backgrounds/mate/nature/Aqua.jpg",
};

// Expects three bytes per pixel. There is no failure result: libjpeg's standard error handler ends
// the process on a fatal error.
std::vector<std::uint8_t> encodeJPEG(const Image &rgb, int quality)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr errors {};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the output with malloc and grows it as needed, which is
    // why it is released with std::free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = rgb.width;
    cinfo.image_height = rgb.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which moves the row pointer on and ends
    // the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(rgb.pixels.data() + std::size_t(cinfo.next_scanline) * rgb.bytesPerRow());
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor leaves the memory buffer alone, so it can still be copied here.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The 12 MP photo (JPEG bytes) and its decoded pixels, built on first use.
struct Photo
{
    std::vector<std::uint8_t> jpeg;
    Image pixels;

    static const Photo &get()
    {
        // Built once, even with several threads calling. If make() throws, the static stays unset
        // and the next call tries again.
        static const Photo photo = make();
        return photo;
    }

private:
    static Photo make()
    {
        // The first background that opens, decodes and has three channels wins. Others are passed
        // over, because encodeJPEG describes its input as RGB.
        for (const char *path : kBackgrounds) {
            std::ifstream in(path, std::ios::binary);
            if (!in)
                continue;
            const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
            const auto source = ImageSource::create(bytes);
            if (!source)
                continue;
            auto decoded = source->createImage(0);
            if (!decoded || decoded->channels != 3)
                continue;
            Photo photo;
            // One fixed size whatever the background, so the megapixel counts and thumbnail widths
            // below hold. These pixels are the resampler's output from before the lossy encoding.
            photo.pixels = LanczosResampler::resample(*decoded, kWidth, kHeight);
            photo.jpeg = encodeJPEG(photo.pixels, 90);
            return photo;
        }
        throw std::runtime_error(
            "no background photo found: run scripts/bootstrap --bench (mate-backgrounds)");
    }
};

void BM_DecodeJpeg12MP(benchmark::State &state)
{
    const Photo &photo = Photo::get();
    for (auto _ : state) {
        // Opened inside the loop, so the cost of creating the source is part of each measurement.
        const auto source = ImageSource::create(photo.jpeg);
        auto image = source->createImage(0);
        if (!image)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image->pixels.data());
    }
    // The value is per iteration: 12 MP, multiplied by the iterations and divided by the time. Ten
    // iterations in 0.5 s give 240 MP/s.
    state.counters["MP/s"] =
        benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::to_string(photo.jpeg.size() / 1024) + " KiB JPEG");
}
BENCHMARK(BM_DecodeJpeg12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1000 × 750 thumbnail; shrink-on-load decodes at 1/2 scale, leaving the filter a factor of two.
void BM_QuarterThumbnail(benchmark::State &state)
{
    const bool shrinkOnLoad = state.range(0) != 0;
    const Photo &photo = Photo::get();
    for (auto _ : state) {
        const auto source = ImageSource::create(photo.jpeg);
        // The call with the shrink-on-load switch is made through ImageSourceBase, hence the cast.
        const auto *base = dynamic_cast<const ImageSourceBase *>(source.get());
        // The limit is 4000 / 4 = 1000 pixels, and the check below expects exactly that as the
        // width, the photo's longer side.
        auto thumbnail = base->createThumbnail(0, kWidth / 4, true, shrinkOnLoad);
        if (!thumbnail || thumbnail->width != kWidth / 4)
            state.SkipWithError("thumbnail failed");
        benchmark::DoNotOptimize(thumbnail->pixels.data());
    }
    state.SetLabel(shrinkOnLoad ? "shrink-on-load" : "full decode + Lanczos3");
}
BENCHMARK(BM_QuarterThumbnail)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lanczos3 from 12 MP to a quarter in each direction, RGB and premultiplied RGBA; the argument is
// the number of cores the bands are split over (0: all).
void BM_Lanczos3(benchmark::State &state)
{
    const int cores = int(state.range(0));
    const int channels = int(state.range(1));
    const Photo &photo = Photo::get();
    // A copy, since the shared photo is const and the four-channel case replaces the source.
    Image source = photo.pixels;
    if (channels == 4) {
        Image rgba;
        rgba.width = source.width;
        rgba.height = source.height;
        rgba.channels = 4;
        rgba.premultiplied = true;
        rgba.pixels.resize(rgba.bytesPerRow() * rgba.height);
        for (std::size_t i = 0, n = std::size_t(source.width) * source.height; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                rgba.pixels[i * 4 + c] = source.pixels[i * 3 + c];
            // At alpha 255 premultiplied and straight colours are equal, so the RGB bytes above
            // are copied unchanged.
            rgba.pixels[i * 4 + 3] = 255;
        }
        source = std::move(rgba);
    }
    dispatch::setActiveProcessorCountOverride(cores);
    for (auto _ : state) {
        Image out = LanczosResampler::resample(source, kWidth / 4, kHeight / 4);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    // The override outlives this function unless it is cleared, and would then limit the
    // benchmarks that run next.
    dispatch::setActiveProcessorCountOverride(0);
    // Counts the 12 MP read, not the 0.75 MP written.
    state.counters["MP/s"] =
        benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::to_string(cores ? cores : dispatch::activeProcessorCount()) + " cores, "
        + std::to_string(channels) + " channels");
}
// Every core count with every channel count: six runs. Wall-clock time is used because the work is
// spread over threads.
BENCHMARK(BM_Lanczos3)->ArgsProduct({{1, 2, 0}, {3, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
