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

bool JPEGErrorManager::damagesPicture(int messageCode)
{
    switch (messageCode) {
    case JWRN_JPEG_EOF: // the file ended inside the image: the rest is filled in
    case JWRN_HIT_MARKER: // a scan's data ended early (a cut file with its end marker put back)
    case JWRN_HUFF_BAD_CODE: // corrupt entropy-coded data
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC: // a restart marker missing or out of order: blocks lost or misplaced
    case JWRN_BOGUS_PROGRESSION: // refinements of bits that were never sent
    case JWRN_EXTRANEOUS_DATA: // bytes before a marker: data the decoder did not take (a zeroed stretch)
    case JWRN_BOGUS_ICC: // an ICC chain that cannot be put together: the colours would be lost
        return true;
    default:
        // Header fields libjpeg reads around without harm to the pixels (JWRN_ADOBE_XFORM,
        // JWRN_JFIF_MAJOR, JWRN_NOT_SEQUENTIAL), and the encoder's own (JWRN_TOO_MUCH_DATA).
        return false;
    }
}

namespace {

// libjpeg's own message table (the JWRN_* codes and their texts), as jerror.c builds it.
struct Message
{
    int code;
    std::string_view format;
};

// The version and copyright messages name macros of jversion.h, which is not installed.
#define JVERSION ""
#define JCOPYRIGHT_SHORT ""
#define JMESSAGE(code, string) {code, string},
constexpr Message kMessages[] = {
#include <jerror.h>
};
#undef JVERSION
#undef JCOPYRIGHT_SHORT

} // namespace

bool JPEGErrorManager::damagesPicture(std::string_view message)
{
    // A formatted message starts with its format's text up to the first parameter.
    for (const Message &m : kMessages) {
        const std::string_view fixed = m.format.substr(0, m.format.find('%'));
        if (!fixed.empty() && message.starts_with(fixed) && damagesPicture(m.code))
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
