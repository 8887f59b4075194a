#include "engine/ParallelDeflate.h"

#include "platform/dispatch/Dispatch.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

namespace velmora::ParallelDeflate {

namespace {

constexpr std::size_t kMinimumChunk = 262'144; // 256 KiB
constexpr std::size_t kDictionary = 32'768;    // the deflate window
constexpr int kWindowBits = -15;               // raw deflate: the header and trailer are ours
constexpr int kMemoryLevel = 9;

// Where the chunks meet: one slot per chunk, filled under the lock as each finishes.
struct Results
{
    std::mutex lock;
    std::vector<std::optional<std::vector<std::uint8_t>>> storage;
};

std::optional<std::vector<std::uint8_t>> deflateChunk(std::span<const std::uint8_t> input, std::size_t begin,
                                                      std::size_t end, bool isLast, int level)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    struct End
    {
        z_stream *stream;
        ~End() { deflateEnd(stream); }
    } end_{&stream};

    if (begin > 0) {
        const std::size_t length = std::min(begin, kDictionary);
        if (deflateSetDictionary(&stream, input.data() + begin - length, uInt(length)) != Z_OK)
            return std::nullopt;
    }
    const std::size_t length = end - begin;
    const std::size_t capacity = std::size_t(deflateBound(&stream, uLong(length))) + 64;
    // Left uninitialised: deflate writes what is kept, and untouched pages cost no memory.
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[capacity]);
    if (!buffer)
        return std::nullopt;
    stream.next_in = const_cast<Bytef *>(input.data() + begin);
    stream.avail_in = uInt(length);
    stream.next_out = buffer.get();
    stream.avail_out = uInt(std::min<std::size_t>(capacity, UINT_MAX));
    const int status = deflate(&stream, isLast ? Z_FINISH : Z_SYNC_FLUSH);
    // A sync flush that filled the buffer to the last byte may not have written all of its
    // output yet, so it only counts as done with room to spare.
    const bool finished = isLast ? status == Z_STREAM_END : status == Z_OK && stream.avail_out > 0;
    if (!finished || stream.avail_in != 0)
        return std::nullopt;
    return std::vector<std::uint8_t>(buffer.get(), buffer.get() + stream.total_out);
}

} // namespace

std::size_t chunkCount(std::size_t length)
{
    if (length < kMinimumChunk)
        return 1;
    const std::size_t processors = std::size_t(std::max(1, dispatch::activeProcessorCount()));
    return std::max<std::size_t>(1, std::min(length / kMinimumChunk, processors));
}

std::optional<std::vector<std::uint8_t>> zlibStream(std::span<const std::uint8_t> input, int level)
{
    // Chunk lengths and the Adler-32 go to zlib as 32-bit counts.
    if (input.empty() || input.size() > std::size_t(UINT_MAX))
        return std::nullopt;
    const std::size_t chunks = chunkCount(input.size());
    const std::size_t chunkSize = (input.size() + chunks - 1) / chunks;

    Results results;
    results.storage.resize(chunks);
    dispatch::concurrentPerform(chunks, [&](std::size_t k) {
        const std::size_t begin = std::min(k * chunkSize, input.size());
        const std::size_t end = std::min(begin + chunkSize, input.size());
        auto piece = deflateChunk(input, begin, end, k + 1 == chunks, level);
        std::lock_guard guard(results.lock);
        results.storage[k] = std::move(piece);
    });

    std::size_t total = 2 + 4;
    for (const auto &piece : results.storage) {
        if (!piece)
            return std::nullopt;
        total += piece->size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.push_back(0x78); // deflate, 32 KiB window
    out.push_back(0xDA); // maximum compression; header check bits
    for (const auto &piece : results.storage)
        out.insert(out.end(), piece->begin(), piece->end());
    const uLong checksum = adler32(1, input.data(), uInt(input.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(checksum >> shift));
    return out;
}

} // namespace velmora::ParallelDeflate
