#include "platform/imageio/RawDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

namespace velmora::imageio::RawDeflate {

namespace {

// Input handed to zlib between two progress calls.
constexpr std::size_t kProgressStep = 128 * 1024;

} // namespace

std::optional<std::vector<std::uint8_t>> piece(std::span<const std::uint8_t> before,
    std::span<const std::uint8_t> input, bool last, const Settings &settings, const Progress &progress)
{
    if (input.size() > std::size_t(UINT_MAX))
        return std::nullopt;
    z_stream stream {};
    // Negative window bits: raw deflate, no zlib header or trailer.
    if (deflateInit2(
            &stream, settings.level, Z_DEFLATED, -settings.windowBits, settings.memLevel, settings.strategy)
        != Z_OK)
        return std::nullopt;
    struct End
    {
        z_stream *stream;
        ~End() { deflateEnd(stream); }
    } end_ {&stream};

    if (!before.empty()) {
        const std::size_t length = std::min(before.size(), std::size_t(1) << settings.windowBits);
        if (deflateSetDictionary(&stream, before.data() + before.size() - length, uInt(length)) != Z_OK)
            return std::nullopt;
    }
    // Room for the whole piece, so that deflate never waits for output space.
    const std::size_t capacity = std::size_t(deflateBound(&stream, uLong(input.size()))) + 64;
    // Left uninitialised: deflate writes what is kept, and untouched pages cost no memory.
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[capacity]);
    if (!buffer)
        return std::nullopt;
    stream.next_in = const_cast<Bytef *>(input.data());
    stream.next_out = buffer.get();
    stream.avail_out = uInt(std::min<std::size_t>(capacity, UINT_MAX));
    std::size_t remaining = input.size();
    if (progress) {
        while (remaining > kProgressStep) {
            // With room for everything, deflate takes the whole step.
            stream.avail_in = uInt(kProgressStep);
            if (deflate(&stream, Z_NO_FLUSH) != Z_OK || stream.avail_in != 0 || !progress(stream.total_out))
                return std::nullopt;
            remaining -= kProgressStep;
        }
    }
    stream.avail_in = uInt(remaining);
    const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    // A sync flush that filled the buffer to the last byte may not have written all of its
    // output yet, so it only counts as done with room to spare.
    const bool finished = last ? status == Z_STREAM_END : status == Z_OK && stream.avail_out > 0;
    if (!finished || stream.avail_in != 0 || (progress && !progress(stream.total_out)))
        return std::nullopt;
    return std::vector<std::uint8_t>(buffer.get(), buffer.get() + stream.total_out);
}

std::array<std::uint8_t, 2> zlibHeader(const Settings &settings)
{
    // Compression method 8 with the window size, then the level class zlib itself states for
    // these settings, no preset dictionary, and check bits that make the pair a multiple of 31.
    const unsigned method = unsigned(settings.windowBits - 8) << 4 | 8;
    const unsigned levelClass = settings.strategy >= Z_HUFFMAN_ONLY || settings.level < 2 ? 0
        : settings.level < 6                                                              ? 1
        : settings.level == 6                                                             ? 2
                                                                                          : 3;
    unsigned flags = levelClass << 6;
    flags += 31 - (method << 8 | flags) % 31;
    return {std::uint8_t(method), std::uint8_t(flags)};
}

} // namespace velmora::imageio::RawDeflate
