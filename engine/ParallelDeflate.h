#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One complete zlib stream (header, deflate data, Adler-32) compressed on all processors: the
// input is cut into consecutive chunks, each deflated by its own stream primed with the 32 KiB
// before it and ended with a sync flush, so the pieces join into one valid stream.
namespace velmora::ParallelDeflate {

// None for an empty input, an input of 4 GiB or more, or when any chunk fails.
std::optional<std::vector<std::uint8_t>> zlibStream(std::span<const std::uint8_t> input, int level);

// How many chunks an input of `length` bytes is cut into on the active processors.
std::size_t chunkCount(std::size_t length);

} // namespace velmora::ParallelDeflate
