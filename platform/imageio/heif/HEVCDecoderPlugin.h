#pragma once

#include <memory>

struct heif_image;

// Velmora's HEVC decoder for libheif: libde265, as libheif's own decoder uses it, but on as many
// threads as the caller grants (the rows of a wavefront-coded picture decode in parallel), and
// able to hand the coded planes to the caller untouched instead of letting libheif convert them.
namespace velmora::imageio::HEVCDecoderPlugin {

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

// The colour description of a coded picture (H.273 code points).
struct Colour
{
    int primaries = 2;
    int transfer = 2;
    int matrix = 2;
    bool fullRange = false;
};

// While it lives, the first picture decoded on this thread is kept here if it is 8-bit 4:2:0
// and `accepts` its bitstream's colour description; libheif's decode then stops with an error
// instead of converting and transforming it. Any other picture decodes as usual, and `planes`
// stays empty when more than one picture is decoded on this thread.
class Capture
{
public:
    explicit Capture(bool (*accepts)(const Colour &));
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    std::shared_ptr<heif_image> planes; // YCbCr 4:2:0, 8 bits: Y, Cb and Cr
    Colour colour;
    int pictures = 0; // decoded on this thread while the capture lived
    bool (*const accepts)(const Colour &);

private:
    Capture *m_previous;
};

} // namespace velmora::imageio::HEVCDecoderPlugin
