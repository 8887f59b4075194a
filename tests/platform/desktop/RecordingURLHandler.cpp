/*
 * Hands one scheme's opened URLs to the open slot, which keeps them in order, from construction
 * until destruction unregisters it.
 */
#include "RecordingURLHandler.h"

#include <QDesktopServices>

namespace velmora::test {

RecordingURLHandler::RecordingURLHandler(const QString &scheme)
    : m_scheme(scheme)
{
    QDesktopServices::setUrlHandler(m_scheme, this, "open");
}

RecordingURLHandler::~RecordingURLHandler()
{
    QDesktopServices::unsetUrlHandler(m_scheme);
}

void RecordingURLHandler::open(const QUrl &url)
{
    m_opened << url;
}

} // namespace velmora::test
