#include "platform/imageio/Metadata.h"

#include <exiv2/exiv2.hpp>

namespace velmora::imageio {

void initializeMetadataSupport()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
        // exiv2 prints warnings about odd files to stderr by default; the application writes no log.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

std::mutex &xmpMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace velmora::imageio
