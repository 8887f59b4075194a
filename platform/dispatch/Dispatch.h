#pragma once

#include <cstddef>
#include <functional>

// The parallel loop and the processor count the compute kernels split their work by.
namespace velmora::dispatch {

// Runs body(0) ... body(iterations - 1) on the process-wide pool and returns when all are done.
// The calling thread takes part. Iterations may run in any order and at the same time; a call
// made from inside a running iteration runs its own iterations inline. When an iteration throws,
// those not yet started are skipped and the first exception is rethrown to the caller once every
// running one has returned.
void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)> &body);

// Processors this process may run on (its affinity mask), at least 1, unless a test override is set.
int activeProcessorCount();

// Test seam: makes activeProcessorCount() answer `count` (0 removes the override).
void setActiveProcessorCountOverride(int count);

} // namespace velmora::dispatch
