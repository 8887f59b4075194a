#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>

namespace velmora::desktop {

// The values of the org.kde.StatusNotifierItem interface that are more than a string, as they
// travel over D-Bus.

// One bitmap of an icon, (iiay): width, height and the pixels as ARGB32 in network byte order.
struct StatusNotifierPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// The tooltip, (sa(iiay)ss): an icon name, its bitmaps, a title and a longer text.
struct StatusNotifierToolTip
{
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

// Every pixel size the icon has for TrayItem::iconSizes() at device pixel ratios 1 and 2, once
// each, smallest first; none for a null icon.
StatusNotifierPixmaps statusNotifierPixmaps(const QIcon &icon);

// Makes the types above known to QtDBus; once, before the first item is exported.
void registerStatusNotifierTypes();

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip);

} // namespace velmora::desktop

Q_DECLARE_METATYPE(velmora::desktop::StatusNotifierPixmap)
Q_DECLARE_METATYPE(velmora::desktop::StatusNotifierToolTip)
