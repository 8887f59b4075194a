#pragma once

#include <cstddef>
#include <new>

#include <sys/mman.h>

namespace velmora::ColorQuantizer {

// Zero-filled memory for the histogram tables and the remap's cache slots, straight from the
// kernel: pages the image's colours never reach are never touched, so they cost neither time nor
// memory.
template<typename T>
class ZeroedArray
{
public:
    explicit ZeroedArray(std::size_t count) : m_bytes(count * sizeof(T))
    {
        if (count == 0)
            return;
        void *memory = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<T *>(memory);
    }
    ~ZeroedArray()
    {
        if (m_data)
            munmap(m_data, m_bytes);
    }
    ZeroedArray(const ZeroedArray &) = delete;
    ZeroedArray &operator=(const ZeroedArray &) = delete;

    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }

private:
    std::size_t m_bytes;
    T *m_data = nullptr;
};

} // namespace velmora::ColorQuantizer
