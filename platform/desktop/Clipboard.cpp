#include "platform/desktop/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace velmora::desktop::Clipboard {

void write(QMimeData *item)
{
    if (!qGuiApp || !item) {
        delete item;
        return;
    }
    // setMimeData replaces whatever was there, including data another application owned.
    QGuiApplication::clipboard()->setMimeData(item, QClipboard::Clipboard);
}

} // namespace velmora::desktop::Clipboard
