/*
 * Leaves a failing libjpeg call by longjmp to the caller's setjmp.
 */
#include "platform/imageio/JpegErrorManager.h"

namespace velmora::imageio {

void JpegErrorManager::fail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrorManager *>(cinfo->err)->jump, 1);
}

} // namespace velmora::imageio
