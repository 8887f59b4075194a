#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace velmora;

TEST(ConcurrentPerform, RunsEveryIterationExactlyOnce)
{
    for (std::size_t n : {0u, 1u, 2u, 7u, 1000u}) {
        std::vector<std::atomic<int>> hits(n);
        dispatch::concurrentPerform(n, [&](std::size_t i) { hits[i].fetch_add(1); });
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(hits[i].load(), 1) << "n=" << n << " i=" << i;
    }
}

TEST(ConcurrentPerform, NestedAndConcurrentCallsComplete)
{
    std::atomic<int> total{0};
    auto outer = [&] {
        dispatch::concurrentPerform(8, [&](std::size_t) {
            dispatch::concurrentPerform(8, [&](std::size_t) { total.fetch_add(1); });
        });
    };
    std::thread a(outer), b(outer);
    outer();
    a.join();
    b.join();
    EXPECT_EQ(total.load(), 3 * 64);
}

TEST(ActiveProcessorCount, FollowsOverride)
{
    const int real = dispatch::activeProcessorCount();
    EXPECT_GE(real, 1);
    for (int forced : {1, 2, 8}) {
        dispatch::setActiveProcessorCountOverride(forced);
        EXPECT_EQ(dispatch::activeProcessorCount(), forced);
    }
    dispatch::setActiveProcessorCountOverride(0);
    EXPECT_EQ(dispatch::activeProcessorCount(), real);
}
