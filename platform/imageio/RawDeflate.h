#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Pieces of one deflate stream compressed apart, on as many threads as there are pieces: each
// is primed with the data just before it (so matches reach back across the seam) and ends on a
// byte boundary without a final block, except the last, so the pieces join into one valid
// stream in order. The zlib framing (header, Adler-32) is the caller's.
namespace velmora::imageio::RawDeflate {

struct Settings
{
    int level = 9;
    int strategy = 0; // zlib strategy
    int memLevel = 9;
    int windowBits = 15; // 9...15
};

// Told how many bytes a piece has produced so far; answering false abandons it.
using Progress = std::function<bool(std::size_t produced)>;

// `before` is the data that precedes `input` in the stream (its last 2^windowBits bytes prime
// the window; empty for the first piece). With a progress callback the input goes to zlib in
// steps, each followed by a call. None when zlib fails, the piece is abandoned or the input
// does not fit zlib's 32-bit counts.
std::optional<std::vector<std::uint8_t>> piece(std::span<const std::uint8_t> before,
    std::span<const std::uint8_t> input, bool last, const Settings &settings, const Progress &progress = {});

// The two zlib header bytes (RFC 1950) of a stream made with these settings.
std::array<std::uint8_t, 2> zlibHeader(const Settings &settings);

} // namespace velmora::imageio::RawDeflate
