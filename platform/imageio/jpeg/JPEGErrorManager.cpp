#include "platform/imageio/jpeg/JPEGErrorManager.h"

#include <jerror.h>

namespace velmora::imageio {

void JPEGErrorManager::fail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JPEGErrorManager *>(cinfo->err)->jump, 1);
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

void JPEGErrorManager::emitMessage(j_common_ptr cinfo, int level)
{
    // Level -1 is a warning; higher levels are trace messages.
    if (level < 0 && damagesPicture(cinfo->err->msg_code))
        fail(cinfo);
}

} // namespace velmora::imageio
