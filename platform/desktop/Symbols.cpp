#include "platform/desktop/Symbols.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace velmora::desktop::Symbols {

namespace {

const QString kFolder = QStringLiteral(":/velmora/symbols/");

// The SVG sources, read from the resources once. Symbols are drawn on the GUI thread and by the
// thumbnail workers alike, hence the lock.
QByteArray source(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    const QMutexLocker lock(&mutex);
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QByteArray bytes;
    // Only plain names: never a path that could leave the folder.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/'))) {
        QFile file(kFolder + name + QStringLiteral(".svg"));
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    cache.insert(name, bytes);
    return bytes;
}

} // namespace

QStringList names()
{
    QStringList list;
    for (const QString &file : QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        list << file.chopped(4);
    return list;
}

bool contains(const QString &name)
{
    return !source(name).isEmpty();
}

QByteArray svg(const QString &name, const QColor &color)
{
    QByteArray bytes = source(name);
    if (bytes.isEmpty())
        return bytes;
    // The set draws everything in currentColor. The colour's alpha is left out here: overlapping
    // strokes would double it; image() applies it to the whole symbol at once.
    bytes.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return bytes;
}

QImage image(const QString &name, QSizeF size, const QColor &color, qreal devicePixelRatio)
{
    if (size.isEmpty() || devicePixelRatio <= 0)
        return {};
    const QByteArray bytes = svg(name, color);
    if (bytes.isEmpty())
        return {};
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid())
        return {};

    const QSize pixels(
        int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
    QImage opaque(pixels, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(Qt::transparent);
    {
        QPainter painter(&opaque);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keep the symbol's aspect: fit its view box into the target, centred.
        QSizeF box = renderer.viewBoxF().size();
        if (box.isEmpty())
            box = QSizeF(24, 24);
        const QSizeF fitted = box.scaled(QSizeF(pixels), Qt::KeepAspectRatio);
        const QPointF origin((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2);
        renderer.render(&painter, QRectF(origin, fitted));
    }
    if (color.alpha() == 255) {
        opaque.setDevicePixelRatio(devicePixelRatio);
        return opaque;
    }
    QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setOpacity(color.alphaF());
        painter.drawImage(0, 0, opaque);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace velmora::desktop::Symbols
