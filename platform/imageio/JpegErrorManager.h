#pragma once

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

namespace velmora::imageio {

// libjpeg's error handling for the decoder and the encoder. libjpeg reports a fatal error by
// calling error_exit, which must not return: ours jumps back to the setjmp(jump) of the function
// that called into libjpeg, and warnings and messages are dropped (nothing is printed). Jumping
// skips destructors, so everything that owns memory must live outside that function's frame.
struct JpegErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;

    // Points `cinfo.err` here. Call before jpeg_create_compress or jpeg_create_decompress.
    template<class Struct>
    void install(Struct &cinfo)
    {
        cinfo.err = jpeg_std_error(&base);
        base.error_exit = fail;
        base.emit_message = ignoreEmitted;
        base.output_message = ignoreMessage;
    }

    // Ends the libjpeg call in progress: jumps to the `jump` of the manager `cinfo` uses.
    [[noreturn]] static void fail(j_common_ptr cinfo);

private:
    static void ignoreEmitted(j_common_ptr, int) { }
    static void ignoreMessage(j_common_ptr) { }
};

} // namespace velmora::imageio
