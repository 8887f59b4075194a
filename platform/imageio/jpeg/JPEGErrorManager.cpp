#include "platform/imageio/jpeg/JPEGErrorManager.h"

#include <jerror.h>

#include <cstdio>

namespace velmora::imageio {

namespace {

JPEGErrorManager &managerOf(j_common_ptr cinfo)
{
    return *reinterpret_cast<JPEGErrorManager *>(cinfo->err);
}

} // namespace

void JPEGErrorManager::fail(j_common_ptr cinfo, const char *reason)
{
    JPEGErrorManager &manager = managerOf(cinfo);
    manager.failureCode = 0;
    std::snprintf(manager.failureText, sizeof manager.failureText, "%s", reason);
    std::longjmp(manager.jump, 1);
}

void JPEGErrorManager::exitWithMessage(j_common_ptr cinfo)
{
    JPEGErrorManager &manager = managerOf(cinfo);
    manager.failureCode = cinfo->err->msg_code;
    (*cinfo->err->format_message)(cinfo, manager.failureText);
    std::longjmp(manager.jump, 1);
}

namespace {

// The warnings that mean the picture is damaged.
constexpr int kDamagingWarnings[] = {
    JWRN_JPEG_EOF, // the file ended inside the image: the rest is filled in
    JWRN_HIT_MARKER, // a scan's data ended early (a cut file with its end marker put back)
    JWRN_HUFF_BAD_CODE, // corrupt entropy-coded data
    JWRN_ARITH_BAD_CODE,
    JWRN_MUST_RESYNC, // a restart marker missing or out of order: blocks lost or misplaced
    JWRN_BOGUS_PROGRESSION, // refinements of bits that were never sent
    JWRN_EXTRANEOUS_DATA, // bytes before a marker: data the decoder did not take (a zeroed stretch)
    JWRN_BOGUS_ICC, // an ICC chain that cannot be put together: the colours would be lost
};
// Header fields libjpeg reads around without harm to the pixels (JWRN_ADOBE_XFORM,
// JWRN_JFIF_MAJOR, JWRN_NOT_SEQUENTIAL), and the encoder's own (JWRN_TOO_MUCH_DATA), are not.

} // namespace

bool JPEGErrorManager::damagesPicture(int messageCode)
{
    for (int code : kDamagingWarnings)
        if (code == messageCode)
            return true;
    return false;
}

bool JPEGErrorManager::damagesPicture(std::string_view message)
{
    // The texts are the library's own, from the table jpeg_std_error hands out (the copy linked
    // in, so they match what it prints). A formatted message starts with its format's text up to
    // the first parameter.
    static const jpeg_error_mgr library = [] {
        jpeg_error_mgr manager;
        jpeg_std_error(&manager);
        return manager;
    }();
    for (int code : kDamagingWarnings) {
        if (code > library.last_jpeg_message || !library.jpeg_message_table[code])
            continue;
        const std::string_view format = library.jpeg_message_table[code];
        const std::string_view fixed = format.substr(0, format.find('%'));
        if (!fixed.empty() && message.starts_with(fixed))
            return true;
    }
    return false;
}

DecodeError JPEGErrorManager::error() const
{
    switch (failureCode) {
    case JWRN_JPEG_EOF:
    case JERR_INPUT_EOF:
        return {DecodeError::truncated, failureText};
    case JERR_OUT_OF_MEMORY: // libjpeg may take no more than the budget left it (max_memory_to_use)
    case JERR_NO_BACKING_STORE:
        return {DecodeError::overBudget, failureText};
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        return {DecodeError::tooLarge, failureText};
    case JERR_BAD_PRECISION: // 12- and 16-bit samples
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
        return {DecodeError::unsupported, failureText};
    default:
        return {DecodeError::corrupt, failureText};
    }
}

void JPEGErrorManager::emitMessage(j_common_ptr cinfo, int level)
{
    // Level -1 is a warning; higher levels are trace messages.
    if (level < 0 && damagesPicture(cinfo->err->msg_code))
        exitWithMessage(cinfo);
}

} // namespace velmora::imageio
