/*
 * Looks the icon up in the theme by application id and, failing that, renders the built-in SVG
 * into one pixmap per size; an SVG that fails to load gives a null icon.
 */
#include "platform/desktop/ApplicationIcon.h"

#include "platform/desktop/ApplicationID.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace velmora::desktop::ApplicationIcon {

QIcon icon()
{
    const QIcon themed = QIcon::fromTheme(ApplicationID::value());
    if (!themed.isNull())
        return themed;
    QIcon built;
    QSvgRenderer renderer(QStringLiteral(":/velmora/app-icon/app.velmora.Velmora.svg"));
    if (!renderer.isValid())
        return built;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        // A new pixmap's content is undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        built.addPixmap(pixmap);
    }
    return built;
}

} // namespace velmora::desktop::ApplicationIcon
