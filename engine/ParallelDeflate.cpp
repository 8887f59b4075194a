/*
 * Splits the input into chunks, compresses them concurrently into separate slots, then joins the
 * pieces in input order between a zlib header and a checksum of the whole input. Each task derives
 * its range from its index alone, so tasks share only the result slots and their lock. One failed
 * piece fails the whole stream.
 */
#include "engine/ParallelDeflate.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/imageio/RawDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace velmora::ParallelDeflate {

namespace {

constexpr std::size_t kMinimumChunk = 262'144; // 256 KiB
constexpr std::size_t kDictionary = 32'768;    // the deflate window
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 9;

// Where the chunks meet: one slot per chunk, filled under the lock as each finishes.
struct Results
{
    std::mutex lock;
    std::vector<std::optional<std::vector<std::uint8_t>>> storage;
};

} // namespace

std::size_t chunkCount(std::size_t length)
{
    if (length < kMinimumChunk)
        return 1;
    const std::size_t processors = std::size_t(std::max(1, dispatch::activeProcessorCount()));
    // With 8 processors, 1 MiB gives 4 chunks and 16 MiB gives 8.
    return std::max<std::size_t>(1, std::min(length / kMinimumChunk, processors));
}

std::optional<std::vector<std::uint8_t>> zlibStream(std::span<const std::uint8_t> input, int level)
{
    // Chunk lengths and the Adler-32 go to zlib as 32-bit counts.
    if (input.empty() || input.size() > std::size_t(UINT_MAX))
        return std::nullopt;
    const std::size_t chunks = chunkCount(input.size());
    // Rounded up so that the chunks cover the input: 600,001 bytes in 2 chunks are cut into
    // 300,001 and 300,000.
    const std::size_t chunkSize = (input.size() + chunks - 1) / chunks;

    Results results;
    results.storage.resize(chunks);
    dispatch::concurrentPerform(chunks, [&](std::size_t k) {
        const std::size_t begin = std::min(k * chunkSize, input.size());
        const std::size_t end = std::min(begin + chunkSize, input.size());
        // Chunk 0 has nothing before it, so its dictionary is empty; later chunks can match up to
        // 32 KiB back across the cut.
        const std::size_t primed = std::min(begin, kDictionary);
        auto piece = imageio::RawDeflate::piece(input.subspan(begin - primed, primed),
                                                input.subspan(begin, end - begin), k + 1 == chunks,
                                                {level, Z_DEFAULT_STRATEGY, kMemoryLevel, kWindowBits});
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
    // Read as one number, 0x78DA is 30,938 = 31 × 998; zlib requires a multiple of 31.
    out.push_back(0x78); // deflate, 32 KiB window
    out.push_back(0xDA); // maximum compression; header check bits
    for (const auto &piece : results.storage)
        out.insert(out.end(), piece->begin(), piece->end());
    const uLong checksum = adler32(1, input.data(), uInt(input.size()));
    // zlib stores the Adler-32 most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(checksum >> shift));
    return out;
}

} // namespace velmora::ParallelDeflate
