/*
 * Checks that a parallel loop runs its iterations once and returns after they finish, also when
 * calls nest, compete or throw, and that the processor count can be overridden. The loop bodies
 * touch only atomics, since they may run on several threads at once.
 */
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

using namespace velmora;

TEST(ConcurrentPerform, RunsEveryIterationExactlyOnce)
{
    // Zero iterations must return without calling the body, as there is no slot to count in.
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
    // Two threads and the test's own thread compete while outer bodies start inner loops, so
    // callers that blocked the pool by waiting would hang here.
    std::thread a(outer), b(outer);
    outer();
    a.join();
    b.join();
    // Three callers each run 8 times 8 iterations, 192 in all.
    EXPECT_EQ(total.load(), 3 * 64);
}

// An iteration that runs out of memory must not end the process from a pool thread, nor leave
// the others running on a body whose caller has gone.
TEST(ConcurrentPerform, AnIterationsExceptionReachesTheCallerAfterTheOthers)
{
    std::atomic<int> running {0}, ran {0};
    const auto body = [&](std::size_t i) {
        running.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ran.fetch_add(1);
        running.fetch_sub(1);
        if (i == 3)
            throw std::bad_alloc();
    };
    EXPECT_THROW(dispatch::concurrentPerform(64, body), std::bad_alloc);
    EXPECT_EQ(running.load(), 0);
    // Iteration 3 counts itself before it throws, and 0, 1 and 2 must have run as well, which
    // makes 4.
    EXPECT_GE(ran.load(), 4);
    // The pool is whole afterwards.
    std::atomic<int> total {0};
    dispatch::concurrentPerform(100, [&](std::size_t) { total.fetch_add(1); });
    EXPECT_EQ(total.load(), 100);
}

TEST(ActiveProcessorCount, FollowsOverride)
{
    const int real = dispatch::activeProcessorCount();
    EXPECT_GE(real, 1);
    for (int forced : {1, 2, 8}) {
        dispatch::setActiveProcessorCountOverride(forced);
        EXPECT_EQ(dispatch::activeProcessorCount(), forced);
    }
    // Zero takes the override away, so the machine's own count returns.
    dispatch::setActiveProcessorCountOverride(0);
    EXPECT_EQ(dispatch::activeProcessorCount(), real);
}
