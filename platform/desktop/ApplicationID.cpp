/*
 * Wraps the build's id macro, a string literal, without allocating at run time.
 */
#include "platform/desktop/ApplicationID.h"

#ifndef VELMORA_APP_ID
#error "VELMORA_APP_ID is set by the build"
#endif

namespace velmora::desktop::ApplicationID {

QString value()
{
    return QStringLiteral(VELMORA_APP_ID);
}

} // namespace velmora::desktop::ApplicationID
