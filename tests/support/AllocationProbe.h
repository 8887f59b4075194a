#pragma once

// Watches the C++ allocations of a test binary: pixel buffers are C++ vectors, so a refused image
// must never get near the size it claims, and an allocation that fails must not escape as an
// exception. Linking this replaces the global operator new of the binary.

#include <cstddef>

namespace velmora::test::AllocationProbe {

// The largest single allocation since the last reset.
std::size_t largest();
void reset();

// Makes every allocation larger than `bytes` throw std::bad_alloc, as under a memory limit; 0
// ends that.
void failAbove(std::size_t bytes);

} // namespace velmora::test::AllocationProbe
