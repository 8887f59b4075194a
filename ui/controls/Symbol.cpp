#include "ui/controls/Symbol.h"

#include "platform/desktop/Symbols.h"

#include <QPainter>
#include <QQuickWindow>

namespace velmora::ui {

Symbol::Symbol(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(m_size, m_size);
    setAntialiasing(true);
}

void Symbol::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    update();
}

void Symbol::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void Symbol::setSymbolSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    setImplicitSize(size, size);
    emit sizeChanged();
}

bool Symbol::isValid() const
{
    return desktop::Symbols::contains(m_name);
}

void Symbol::paint(QPainter *painter)
{
    // Drawn through an image at the window's density, so a translucent colour covers the whole
    // symbol evenly, where overlapping strokes would otherwise darken.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage image = desktop::Symbols::image(m_name, size(), m_color, ratio);
    if (!image.isNull())
        painter->drawImage(QPointF(0, 0), image);
}

} // namespace velmora::ui
