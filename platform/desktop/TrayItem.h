#pragma once

#include "platform/desktop/TrayActivation.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QUrl>

class QMenu;
class QMimeData;

namespace velmora::desktop {

// The application's icon in the desktop's system tray, whichever tray that is: a StatusNotifierItem
// on the session bus, an XEmbed icon docked into an X11 tray, or none at all (NullTrayItem). The
// owner sets what the icon shows; the item reports clicks (with where the icon is, as far as the
// tray tells), file drags (where the tray can deliver them) and where it sits. Main thread only.
class TrayItem : public QObject
{
    Q_OBJECT

public:
    // The square sizes, in device-independent pixels, trays ask icons at.
    static QList<int> iconSizes() { return {16, 22, 24, 32, 48}; }

    // The file URLs a drag carries: its URLs that name local files, in their order; empty when it
    // carries no URLs or none of them is a local file.
    static QList<QUrl> fileURLs(const QMimeData *data);

    using QObject::QObject;

    // What the icon shows: `icon` holds pixmaps for iconSizes() at device pixel ratios 1 and 2;
    // `themeName`, when not empty, names an icon of the icon theme that trays able to recolour
    // symbolic icons show instead, the pixmaps standing in where the theme lacks it.
    virtual void setIcon(const QIcon &icon, const QString &themeName) = 0;
    // The tooltip; empty for none.
    virtual void setToolTip(const QString &text) = 0;
    // What assistive technology reads for the icon, where the tray has a way to carry it.
    virtual void setAccessibleDescription(const QString &text) = 0;
    // The context menu (secondary click). The item does not own it.
    virtual void setMenu(QMenu *menu) = 0;
    // Puts the icon into the tray.
    virtual void show() = 0;

    // Where the icon is on screen, in device-independent pixels; null when the tray does not say.
    virtual QRect geometry() const = 0;
    // Whether file drags onto the icon reach the application.
    virtual bool acceptsDrops() const = 0;
    // The colour a monochrome icon should be drawn in to read on the panel behind it.
    virtual QColor panelTextColor() const = 0;

signals:
    // The primary click.
    void activated(const velmora::desktop::TrayActivation &activation);
    // A drag with file URLs entered the icon; the item answers it with the copy operation (drags
    // without file URLs are answered with none and reported nowhere).
    void filesEntered(const QList<QUrl> &urls);
    // Such a drag was dropped on the icon.
    void filesDropped(const QList<QUrl> &urls);
    // panelTextColor() changed (the panel behind the icon changed).
    void panelTextColorChanged();
    // geometry() changed.
    void geometryChanged();
};

} // namespace velmora::desktop
