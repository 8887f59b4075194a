#include "support/AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_largest {0};
std::atomic<std::size_t> g_failAbove {0};

void *allocate(std::size_t size) noexcept
{
    const std::size_t limit = g_failAbove.load(std::memory_order_relaxed);
    if (limit > 0 && size > limit)
        return nullptr;
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) { }
    return std::malloc(size ? size : 1);
}

} // namespace

// The plain and the nothrow forms, so that whatever one of them allocates is freed by the same
// allocator (std::stable_sort takes its buffer with the nothrow form and frees it with the plain
// delete).
void *operator new(std::size_t size)
{
    if (void *p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

namespace velmora::test::AllocationProbe {

std::size_t largest()
{
    return g_largest.load();
}

void reset()
{
    g_largest = 0;
}

void failAbove(std::size_t bytes)
{
    g_failAbove = bytes;
}

} // namespace velmora::test::AllocationProbe
