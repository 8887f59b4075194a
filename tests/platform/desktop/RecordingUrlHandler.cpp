/*
 * Registers the open slot by name for one scheme and appends each URL it receives; destruction
 * gives the scheme back.
 */
#include "RecordingUrlHandler.h"

#include <QDesktopServices>

namespace velmora::test {

RecordingUrlHandler::RecordingUrlHandler(const QString &scheme)
    : m_scheme(scheme)
{
    QDesktopServices::setUrlHandler(m_scheme, this, "open");
}

RecordingUrlHandler::~RecordingUrlHandler()
{
    QDesktopServices::unsetUrlHandler(m_scheme);
}

void RecordingUrlHandler::open(const QUrl &url)
{
    m_opened << url;
}

} // namespace velmora::test
