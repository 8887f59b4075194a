#pragma once

// Velmora's HEVC decoder for libheif: libde265, as libheif's own decoder uses it, but on as many
// threads as the caller grants (the rows of a wavefront-coded picture decode in parallel).
namespace velmora::imageio::HevcDecoderPlugin {

// Registers the decoder with libheif, ahead of its built-in one. Once per process; every call
// after the first returns at once.
void install();

// While it lives, each image decoded on this thread gets `threads` libde265 worker threads.
// Images libheif decodes on threads of its own (the tiles of a grid image, which it decodes side
// by side) keep one each.
class ThreadGrant
{
public:
    explicit ThreadGrant(int threads);
    ~ThreadGrant();
    ThreadGrant(const ThreadGrant &) = delete;
    ThreadGrant &operator=(const ThreadGrant &) = delete;

private:
    int m_previous;
};

} // namespace velmora::imageio::HevcDecoderPlugin
