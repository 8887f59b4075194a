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
        return true;
    default:
        // Harmless for the pixels: bytes between segments after a scan that decoded whole
        // (JWRN_EXTRANEOUS_DATA, common in camera files), header oddities libjpeg reads around
        // (JWRN_ADOBE_XFORM, JWRN_JFIF_MAJOR, JWRN_NOT_SEQUENTIAL), an ICC chain that cannot be
        // put together (JWRN_BOGUS_ICC: no profile, the pixels are whole), and the encoder's own.
        return false;
    }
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
