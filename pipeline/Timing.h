#pragma once

#include <chrono>

namespace velmora {

// How long the watch pipeline waits at each stage. The defaults are the application's; tests use
// tens of milliseconds. All three are measured on CLOCK_MONOTONIC.
struct Timing
{
    // Quiet time after the last event for a path before the file is looked at.
    std::chrono::nanoseconds debounce = std::chrono::milliseconds(500);
    // Time between two size/modification-time samples of a settling file.
    std::chrono::nanoseconds stabilityInterval = std::chrono::milliseconds(250);
    // Longest time to wait for a file to stop changing; it is dropped after that.
    std::chrono::nanoseconds stabilityTimeout = std::chrono::seconds(120);

    friend bool operator==(const Timing &, const Timing &) = default;
};

} // namespace velmora
