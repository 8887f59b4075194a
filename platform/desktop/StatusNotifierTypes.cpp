/*
 * Turns a QIcon into the bitmaps a tray host can draw and defines how the tray item's compound
 * values are written to and read from D-Bus. Icons are rendered at each wanted size, reduced to
 * distinct sizes and repacked as bytes. QtDBus can use the stream operators for properties only
 * after registerStatusNotifierTypes has run.
 */
#include "platform/desktop/StatusNotifierTypes.h"

#include "platform/desktop/TrayItem.h"

#include <QDBusMetaType>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

#include <algorithm>

namespace velmora::desktop {

StatusNotifierPixmaps statusNotifierPixmaps(const QIcon &icon)
{
    StatusNotifierPixmaps pixmaps;
    if (icon.isNull())
        return pixmaps;
    // Ratio 1 goes first, so on equal sizes its rendering is kept: 16 at ratio 2 is dropped if 32
    // at ratio 1 already gave 32 x 32.
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int side : TrayItem::iconSizes()) {
            const QImage image = icon.pixmap(QSize(side, side), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
            if (image.isNull())
                continue;
            // Compared by actual size, since QIcon may return a smaller pixmap than asked for.
            const bool known = std::any_of(pixmaps.cbegin(), pixmaps.cend(), [&](const StatusNotifierPixmap &p) {
                return p.width == image.width() && p.height == image.height();
            });
            if (known)
                continue;
            StatusNotifierPixmap pixmap {image.width(), image.height(), {}};
            // Four bytes per pixel without row padding: 22 x 22 takes 1936 bytes.
            pixmap.bytes.resize(qsizetype(image.width()) * image.height() * 4);
            auto *out = reinterpret_cast<quint32 *>(pixmap.bytes.data());
            for (int y = 0; y < image.height(); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                // The alpha byte comes first whatever the machine's byte order: 0xff112233 is
                // stored as ff 11 22 33.
                for (int x = 0; x < image.width(); ++x)
                    *out++ = qToBigEndian<quint32>(line[x]);
            }
            pixmaps.append(std::move(pixmap));
        }
    }
    std::sort(pixmaps.begin(), pixmaps.end(),
        [](const StatusNotifierPixmap &a, const StatusNotifierPixmap &b) { return a.width < b.width; });
    return pixmaps;
}

void registerStatusNotifierTypes()
{
    // Under the name the properties are declared with, too.
    qRegisterMetaType<StatusNotifierPixmaps>("velmora::desktop::StatusNotifierPixmaps");
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<StatusNotifierPixmaps>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    // The order of the fields makes the signature (iiay), and the reader below must follow the
    // same order.
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

} // namespace velmora::desktop
