#pragma once

#include "platform/imageio/DecodeError.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <string_view>

#include <jpeglib.h>

namespace velmora::imageio {

// libjpeg's error handling for the decoder and the encoder. libjpeg reports a fatal error by
// calling error_exit, which must not return: ours jumps back to the setjmp(jump) of the function
// that called into libjpeg. Nothing is printed. Jumping skips destructors, so everything that owns
// memory must live outside that function's frame. What ended the call is kept (error()).
//
// libjpeg only warns when a file is damaged, and then goes on: zeros in place of entropy-coded
// data it could not read (a picture with grey blocks that looks like success), bytes it skipped,
// a colour profile it had to drop. A damaged photo must never be replaced by a clean-decoding copy
// of it, so every such warning ends the call as errors do (damagesPicture); the others, about
// header fields libjpeg reads around, are dropped.
struct JPEGErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // What ended the last call: libjpeg's message code (0 for a reason of our own) and text.
    int failureCode = 0;
    char failureText[JMSG_LENGTH_MAX] = {};

    // Points `cinfo.err` here. Call before jpeg_create_compress or jpeg_create_decompress.
    template<class Struct>
    void install(Struct &cinfo)
    {
        cinfo.err = jpeg_std_error(&base);
        base.error_exit = exitWithMessage;
        base.emit_message = emitMessage;
        base.output_message = ignoreMessage;
    }

    // Ends the libjpeg call in progress for a reason of our own: jumps to the `jump` of the
    // manager `cinfo` uses.
    [[noreturn]] static void fail(j_common_ptr cinfo, const char *reason);

    // True for the warnings (JWRN_*) that mean the file is damaged: data missing, corrupt or in
    // excess, coefficients refined out of order, an ICC chain that does not hold together.
    static bool damagesPicture(int messageCode);
    // The same for a warning as libjpeg words it (format_message), for codecs that hand on only
    // the text (libtiff's JPEG codecs).
    static bool damagesPicture(std::string_view message);

    // What ended the last libjpeg call, as a decode error.
    DecodeError error() const;

private:
    // libjpeg's error_exit, and the end of a call for a damaging warning: keeps its message.
    [[noreturn]] static void exitWithMessage(j_common_ptr cinfo);
    static void emitMessage(j_common_ptr cinfo, int level);
    static void ignoreMessage(j_common_ptr) { }
};

} // namespace velmora::imageio
