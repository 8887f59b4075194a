/*
 * Reduces drag data to the local files it names; a null or URL-free drag gives an empty list.
 */
#include "platform/desktop/TrayItem.h"

#include <QMimeData>

namespace velmora::desktop {

QList<QUrl> TrayItem::fileURLs(const QMimeData *data)
{
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

} // namespace velmora::desktop
