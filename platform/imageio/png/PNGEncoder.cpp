#include "platform/imageio/png/PNGEncoder.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/imageio/ByteOrder.h"
#include "platform/imageio/ImageDestinationPixels.h"
#include "platform/imageio/MetadataWriter.h"
#include "platform/imageio/RawDeflate.h"
#include "platform/imageio/png/PNGChunks.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <span>
#include <string>

namespace velmora::imageio::PNGEncoder {

namespace {

// Everything the libpng calls need, built before the setjmp scope so that a longjmp out of
// libpng never skips a C++ destructor.
struct PNGJob
{
    PNGJob(const Image &source, std::optional<double> resolution)
        : image(source)
        , dpi(resolution)
    { }

    const Image &image;
    std::optional<double> dpi;
    std::vector<std::uint8_t> exif;
    std::string xmp;
    std::string iptc;
};

// Where libpng writes the head of the file.
struct Output
{
    std::vector<std::uint8_t> bytes;
};

void writeData(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<Output *>(png_get_io_ptr(png));
    bool ok = true;
    try {
        out->bytes.insert(out->bytes.end(), data, data + length);
    } catch (...) {
        ok = false;
    }
    if (!ok) // outside the handler: png_error does not return
        png_error(png, "out of memory");
}

void flushData(png_structp) { }

[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) { }

// IPTC the way exiftool and ImageMagick read it from PNG: a "Raw profile type iptc" text whose
// value is the Photoshop resource block in hex, 36 bytes to a line.
std::string rawIptcProfile(const std::vector<std::uint8_t> &block)
{
    if (block.empty())
        return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string length = std::to_string(block.size());
    std::string text = "\niptc\n" + std::string(length.size() < 8 ? 8 - length.size() : 0, ' ') + length;
    text.reserve(text.size() + block.size() * 2 + block.size() / 36 + 2);
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (i % 36 == 0)
            text += '\n';
        text += hex[block[i] >> 4];
        text += hex[block[i] & 0x0f];
    }
    text += '\n';
    return text;
}

// The signature and every chunk before the image data (header, colour space, resolution,
// metadata), through libpng; the image data is ours (writeImageData).
bool writeHead(PNGJob &job, Output &output)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }

    const Image &image = job.image;
    png_set_write_fn(png, &output, writeData, flushData);
    // A profile libpng finds fault with is left out instead of failing the image.
    png_set_benign_errors(png, 1);

    int colorType = PNG_COLOR_TYPE_RGB;
    switch (image.channels) {
    case 1:
        colorType = PNG_COLOR_TYPE_GRAY;
        break;
    case 2:
        colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        break;
    case 3:
        colorType = PNG_COLOR_TYPE_RGB;
        break;
    default:
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    }
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), image.bitsPerComponent,
        colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_text_compression_level(png, 9);

    if (!image.iccProfile.empty()) {
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, image.iccProfile.data(),
            png_uint_32(image.iccProfile.size()));
    } else {
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    }

    if (job.dpi && *job.dpi > 0) {
        const double perMetre = std::round(*job.dpi / 0.0254);
        const auto ppm = png_uint_32(perMetre < 1 ? 1 : perMetre > 2147483647.0 ? 2147483647.0 : perMetre);
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    }

    if (!job.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(job.exif.size()), job.exif.data());

    png_text texts[2] = {};
    int textCount = 0;
    if (!job.xmp.empty()) {
        png_text &t = texts[textCount++];
        t.compression = PNG_ITXT_COMPRESSION_NONE;
        t.key = const_cast<char *>("XML:com.adobe.xmp");
        t.text = job.xmp.data();
        t.itxt_length = job.xmp.size();
    }
    if (!job.iptc.empty()) {
        png_text &t = texts[textCount++];
        t.compression = PNG_TEXT_COMPRESSION_zTXt;
        t.key = const_cast<char *>("Raw profile type iptc");
        t.text = job.iptc.data();
        t.text_length = job.iptc.size();
    }
    if (textCount > 0)
        png_set_text(png, info, texts, textCount);

    png_write_info(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- image data ----------------------------------------------------------------------------

// The rows as the file stores them: straight alpha, 16-bit samples most significant byte first.
void storedRow(const Image &image, std::int32_t y, std::uint8_t *out)
{
    ImageDestinationPixels::straightRow(image, y, out);
    if (image.bitsPerComponent == 16 && std::endian::native == std::endian::little) {
        const std::size_t bytes = image.bytesPerRow();
        for (std::size_t i = 0; i + 1 < bytes; i += 2)
            std::swap(out[i], out[i + 1]);
    }
}

// libpng's Paeth predictor.
inline std::uint8_t paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The filtered byte read as a signed magnitude, the measure libpng chooses filters by.
inline unsigned magnitude(std::uint8_t v)
{
    return v < 128 ? v : 256u - v;
}

// Sixteen bytes at a time (GCC vector extensions: SSE2 on x86-64, NEON on ARM).
typedef std::uint8_t Bytes __attribute__((vector_size(16)));
typedef std::int16_t Words __attribute__((vector_size(32)));

inline Bytes load(const std::uint8_t *p)
{
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Bytes predicted(int type, Bytes a, Bytes b, Bytes c)
{
    switch (type) {
    case 1:
        return a;
    case 2:
        return b;
    case 3:
        return (a & b) + ((a ^ b) >> 1); // (a + b) / 2 without overflow
    case 4: {
        const Words wa = __builtin_convertvector(a, Words), wb = __builtin_convertvector(b, Words),
                    wc = __builtin_convertvector(c, Words);
        const Words da = wb - wc, db = wa - wc, dc = wa + wb - 2 * wc;
        const Words pa = da < 0 ? -da : da, pb = db < 0 ? -db : db, pc = dc < 0 ? -dc : dc;
        return __builtin_convertvector(((pa <= pb) & (pa <= pc)) ? wa : pb <= pc ? wb : wc, Bytes);
    }
    default:
        return Bytes {};
    }
}

// Row `row` (n bytes, `bpp` bytes a pixel, `prior` the row above or zeros) filtered with PNG
// filter type `type` (0 None ... 4 Paeth) into out[0] (the type) and out[1...n]. Returns the
// sum of the magnitudes of the filtered bytes, or something above `bound` as soon as the sum
// passes it (the row has lost to a filter tried before).
std::size_t filterRow(int type, const std::uint8_t *row, const std::uint8_t *prior, std::size_t n,
    std::size_t bpp, std::uint8_t *out, std::size_t bound = SIZE_MAX)
{
    out[0] = std::uint8_t(type);
    std::uint8_t *f = out + 1;
    const auto scalar = [&](std::size_t i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
        const int p = type == 1 ? a
            : type == 2         ? b
            : type == 3         ? (a + b) / 2
            : type == 4         ? paeth(a, b, c)
                                : 0;
        f[i] = std::uint8_t(row[i] - p);
        return magnitude(f[i]);
    };
    std::size_t sum = 0;
    std::size_t i = 0;
    for (; i < std::min(bpp, n); ++i) // the first pixel has no left neighbour
        sum += scalar(i);
    // Blocks of 16 bytes, the magnitudes summed in 16-bit lanes (up to 128 blocks).
    while (i + 16 <= n && sum <= bound) {
        Words lanes {};
        for (int block = 0; block < 128 && i + 16 <= n; ++block, i += 16) {
            const Bytes v =
                load(row + i) - predicted(type, load(row + i - bpp), load(prior + i), load(prior + i - bpp));
            std::memcpy(f + i, &v, sizeof v);
            lanes += __builtin_convertvector(v < 128 ? v : -v, Words);
        }
        for (int lane = 0; lane < 16; ++lane)
            sum += std::uint16_t(lanes[lane]);
    }
    for (; i < n; ++i)
        sum += scalar(i);
    return sum;
}

// The filters a trial may use (libpng's PNG_FILTER_* mask), narrowed the way libpng narrows
// them for one-row and one-column images.
int usableFilters(const Settings &settings, const Image &image)
{
    int filters = settings.filters < 0 ? PNG_ALL_FILTERS : settings.filters & PNG_ALL_FILTERS;
    if (image.height == 1)
        filters &= ~(PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
    if (image.width == 1)
        filters &= ~(PNG_FILTER_SUB | PNG_FILTER_AVG | PNG_FILTER_PAETH);
    return filters != 0 ? filters : PNG_FILTER_NONE;
}

// One trial's image data, compressed in bands of rows on the parallel loop. Every band filters
// its own rows (and, to prime the deflate window, the few before it), so no band waits for
// another and no whole filtered copy of the image ever exists.
struct Trial
{
    Trial(const Settings &s, const Image &image, std::size_t bands)
        : settings(s)
        , filters(usableFilters(s, image))
        , pieces(bands)
        , checksums(bands)
        , lengths(bands)
    { }

    Settings settings;
    int filters;
    std::vector<std::optional<std::vector<std::uint8_t>>> pieces; // each band's deflate data
    std::vector<uLong> checksums; // each band's Adler-32
    std::vector<std::size_t> lengths; // and filtered bytes
    std::atomic<std::size_t> produced {0}; // compressed bytes so far
    std::atomic<std::size_t> finished {0}; // bands done
    std::atomic<bool> failed {false};

    RawDeflate::Settings deflate() const
    {
        return {settings.level, settings.strategy, settings.memLevel, settings.windowBits};
    }
};

std::size_t filteredRowBytes(const Image &image)
{
    return image.bytesPerRow() + 1;
}

// Bands of at least 256 KiB of filtered rows, four per processor (rows differ in how hard they
// are to compress, so that the processors finish together), and none above 8 MiB, so that the
// bands at work at once stay a small part of the image.
std::size_t bandCount(const Image &image)
{
    constexpr std::size_t kSmallest = 256 << 10, kLargest = 8 << 20;
    const std::size_t total = filteredRowBytes(image) * std::size_t(image.height);
    const std::size_t processors = std::size_t(std::max(1, dispatch::activeProcessorCount()));
    const std::size_t bands =
        std::max((total + kLargest - 1) / kLargest, std::min(total / kSmallest, 4 * processors));
    return std::clamp<std::size_t>(bands, 1, std::size_t(image.height));
}

// Filters rows [first, end) into `out`, choosing per row the allowed filter with the smallest
// sum (the earlier on ties), as libpng does.
void filterRows(const Image &image, int filters, std::int32_t first, std::int32_t end, std::uint8_t *out)
{
    const std::size_t n = image.bytesPerRow();
    const std::size_t bpp = image.bytesPerPixel();
    std::vector<std::uint8_t> rows(2 * n, 0);
    std::uint8_t *prior = rows.data(), *row = rows.data() + n;
    if (first > 0)
        storedRow(image, first - 1, prior);
    const bool single = std::has_single_bit(unsigned(filters));
    std::vector<std::uint8_t> trial(single ? 0 : n + 1);
    for (std::int32_t y = first; y < end; ++y, out += n + 1) {
        storedRow(image, y, row);
        if (filters == PNG_FILTER_NONE) {
            out[0] = 0;
            std::memcpy(out + 1, row, n);
        } else if (single) {
            filterRow(std::countr_zero(unsigned(filters)) - 3, row, prior, n, bpp, out);
        } else {
            std::size_t best = SIZE_MAX;
            for (int type = 0; type < 5; ++type) {
                if (!(filters & (PNG_FILTER_NONE << type)))
                    continue;
                const std::size_t sum = filterRow(type, row, prior, n, bpp, trial.data(), best);
                if (sum < best) {
                    best = sum;
                    std::memcpy(out, trial.data(), n + 1);
                }
            }
        }
        std::swap(prior, row);
    }
}

// Band `band` of a trial: its filtered rows, deflated after the window of rows before them.
// `rival` (the other trial, or none) lets a losing trial stop as soon as it cannot win.
void compressBand(const Image &image, Trial &trial, std::size_t band, std::size_t bands, Trial *rival)
{
    if (trial.failed.load(std::memory_order_relaxed))
        return;
    const std::int64_t rowsPerBand = (image.height + std::int64_t(bands) - 1) / std::int64_t(bands);
    const auto begin = std::int32_t(std::min<std::int64_t>(std::int64_t(band) * rowsPerBand, image.height));
    const auto end = std::int32_t(std::min<std::int64_t>(begin + rowsPerBand, image.height));
    const std::size_t stride = filteredRowBytes(image);
    const std::size_t window = std::size_t(1) << trial.settings.windowBits;
    const auto lead = std::int32_t(std::min<std::size_t>(std::size_t(begin), (window + stride - 1) / stride));
    try {
        std::vector<std::uint8_t> rows(std::size_t(end - begin + lead) * stride);
        filterRows(image, trial.filters, begin - lead, end, rows.data());
        const std::span<const std::uint8_t> all(rows);
        const std::span<const std::uint8_t> before = all.first(std::size_t(lead) * stride);
        const std::span<const std::uint8_t> input = all.subspan(before.size());
        trial.checksums[band] = adler32(1, input.data(), uInt(input.size()));
        trial.lengths[band] = input.size();
        std::size_t reported = 0;
        const RawDeflate::Progress progress = [&](std::size_t produced) {
            const std::size_t total = trial.produced.fetch_add(produced - reported) + (produced - reported);
            reported = produced;
            // The rival is complete and already smaller than this trial's partial size.
            return !(rival->finished.load(std::memory_order_acquire) == rival->pieces.size()
                && !rival->failed.load(std::memory_order_acquire)
                && total > rival->produced.load(std::memory_order_acquire));
        };
        auto piece = RawDeflate::piece(
            before, input, band + 1 == bands, trial.deflate(), rival ? progress : RawDeflate::Progress());
        if (!piece) {
            trial.failed = true;
            return;
        }
        if (!rival)
            trial.produced.fetch_add(piece->size());
        trial.pieces[band] = std::move(piece);
        trial.finished.fetch_add(1, std::memory_order_acq_rel);
    } catch (const std::bad_alloc &) {
        trial.failed = true;
    }
}

std::size_t streamSize(const Trial &trial)
{
    std::size_t size = 2 + 4;
    for (const auto &piece : trial.pieces)
        size += piece->size();
    return size;
}

// The file: the head libpng wrote, the trial's zlib stream in IDAT chunks of 256 KiB, IEND.
std::vector<std::uint8_t> assemble(std::vector<std::uint8_t> head, Trial &trial)
{
    constexpr std::size_t kChunk = 256 * 1024;
    std::vector<std::uint8_t> out = std::move(head);
    out.reserve(out.size() + streamSize(trial) + (streamSize(trial) / kChunk + 2) * 12);
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kChunk);
    const auto append = [&](const std::uint8_t *data, std::size_t length) {
        while (length > 0) {
            const std::size_t take = std::min(length, kChunk - chunk.size());
            chunk.insert(chunk.end(), data, data + take);
            data += take;
            length -= take;
            if (chunk.size() == kChunk) {
                PNGChunks::append("IDAT", chunk, out);
                chunk.clear();
            }
        }
    };
    const auto header = RawDeflate::zlibHeader(trial.deflate());
    append(header.data(), header.size());
    uLong checksum = 1;
    for (std::size_t band = 0; band < trial.pieces.size(); ++band) {
        append(trial.pieces[band]->data(), trial.pieces[band]->size());
        trial.pieces[band].reset(); // freed as it goes
        checksum = band == 0 ? trial.checksums[0]
                             : adler32_combine(checksum, trial.checksums[band], z_off_t(trial.lengths[band]));
    }
    std::uint8_t trailer[4];
    ByteOrder::putBE32(trailer, std::uint32_t(checksum));
    append(trailer, 4);
    if (!chunk.empty())
        PNGChunks::append("IDAT", chunk, out);
    PNGChunks::append("IEND", {}, out);
    return out;
}

} // namespace

namespace {

std::optional<PNGJob> prepare(const Image &image, const EncodeProperties &properties)
{
    if (!ImageDestinationPixels::isWritable(image))
        return std::nullopt;
    const Metadata metadata =
        MetadataWriter::prepared(properties.metadata, image.width, image.height, properties.dpi);
    std::optional<PNGJob> job(std::in_place, image, properties.dpi);
    job->exif = MetadataWriter::exifBlock(metadata.exif);
    job->xmp = MetadataWriter::xmpPacket(metadata.xmp);
    job->iptc = rawIptcProfile(MetadataWriter::iptcResourceBlock(metadata.iptc));
    return job;
}

} // namespace

namespace {

// Every trial's bands on one parallel loop, the first trial's first (a loser can then stop as
// soon as the first is done and smaller); the smallest complete trial wins, the earlier on ties.
std::optional<std::vector<std::uint8_t>> encodeTrials(
    const Image &image, const EncodeProperties &properties, std::span<const Settings> settings)
{
    auto job = prepare(image, properties);
    Output head;
    if (!job || !writeHead(*job, head))
        return std::nullopt;
    const std::size_t bands = bandCount(image);
    std::deque<Trial> trials;
    for (const Settings &s : settings)
        trials.emplace_back(s, image, bands);
    dispatch::concurrentPerform(trials.size() * bands, [&](std::size_t i) {
        Trial *rival = trials.size() == 2 ? &trials[1 - i / bands] : nullptr;
        compressBand(image, trials[i / bands], i % bands, bands, rival);
    });
    Trial *best = nullptr;
    for (Trial &trial : trials) {
        if (!trial.failed && trial.finished == bands && (!best || streamSize(trial) < streamSize(*best)))
            best = &trial;
    }
    if (!best)
        return std::nullopt;
    return assemble(std::move(head.bytes), *best);
}

} // namespace

std::optional<std::vector<std::uint8_t>> encode(
    const Image &image, const EncodeProperties &properties, const Settings &settings)
{
    return encodeTrials(image, properties, std::span(&settings, 1));
}

std::optional<std::vector<std::uint8_t>> encode(const Image &image, const EncodeProperties &properties)
{
    const Settings trials[] = {kPhotographicTrial, kFlatTrial};
    return encodeTrials(image, properties, trials);
}

} // namespace velmora::imageio::PNGEncoder
