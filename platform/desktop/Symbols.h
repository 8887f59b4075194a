#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace velmora::desktop::Symbols {

// The symbol set Velmora draws its icons from: monochrome SVGs on a 24-unit grid, one per symbol
// name ("rectangle.compress.vertical", "folder.fill", ...), built into the application from
// assets/icons. Every name the interface uses is in the set.

// Every symbol name in the set, sorted.
QStringList names();
bool contains(const QString &name);

// The symbol drawn in `color`, scaled to fill `size` (device-independent pixels; a square keeps the
// symbol's proportions) at `devicePixelRatio`, on a transparent background. The image's own device
// pixel ratio is set, so it paints at `size` and is crisp on high-density screens. A null image for
// a name that is not in the set or an empty size.
QImage image(const QString &name, QSizeF size, const QColor &color, qreal devicePixelRatio = 1.0);

// The SVG source of a symbol with its strokes and fills in `color` (its alpha left out); empty
// for an unknown name.
QByteArray svg(const QString &name, const QColor &color);

} // namespace velmora::desktop::Symbols
