/*
 * Strokes a dashed rounded rectangle, fitting the dash pattern to the outline's length. The
 * setters store a value and request a repaint only when it changes, holding line width, dash and
 * gap at zero or more. paint() works out the geometry afresh from the stored fields, so the
 * setters can run in any order.
 */
#include "ui/controls/DashedBorder.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::ui {

namespace {

// Sets `field` and repaints; false when nothing changed.
bool assign(QQuickPaintedItem &item, qreal &field, qreal value)
{
    if (qFuzzyCompare(field, value))
        return false;
    field = value;
    item.update();
    return true;
}

} // namespace

DashedBorder::DashedBorder(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DashedBorder::setRadius(qreal radius)
{
    if (assign(*this, m_radius, radius))
        emit radiusChanged();
}

void DashedBorder::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void DashedBorder::setLineWidth(qreal width)
{
    if (assign(*this, m_lineWidth, std::max<qreal>(0, width)))
        emit lineWidthChanged();
}

void DashedBorder::setDashLength(qreal length)
{
    if (assign(*this, m_dash, std::max<qreal>(0, length)))
        emit dashChanged();
}

void DashedBorder::setGapLength(qreal length)
{
    if (assign(*this, m_gap, std::max<qreal>(0, length)))
        emit dashChanged();
}

void DashedBorder::paint(QPainter *painter)
{
    if (m_lineWidth <= 0 || m_dash <= 0 || !m_color.isValid() || m_color.alpha() == 0)
        return;
    // The stroke's centre line runs half a line inside the edge, so the whole line is inside.
    const qreal inset = m_lineWidth / 2;
    const QRectF outline = boundingRect().adjusted(inset, inset, -inset, -inset);
    if (outline.width() <= 0 || outline.height() <= 0)
        return;
    const qreal radius =
        std::clamp<qreal>(m_radius - inset, 0, std::min(outline.width(), outline.height()) / 2);

    const qreal perimeter =
        2 * (outline.width() + outline.height()) - 8 * radius + 2 * std::numbers::pi * radius;
    const qreal step = m_dash + m_gap;
    // At least one step, so a tiny outline can't cause a division by zero below. A 100 x 50
    // outline with radius 10 measures about 282.8; steps of 9 fit 31.4 times, so 31 are used,
    // stretched by about 1.014.
    const qreal steps = std::max<qreal>(1, std::round(perimeter / step));
    const qreal stretch = perimeter / (steps * step);

    // Flat caps end each dash at its exact length; square or round ones would reach into the gaps.
    QPen pen(m_color, m_lineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash patterns count in line widths.
    pen.setDashPattern(
        {m_dash * stretch / m_lineWidth, std::max<qreal>(m_gap, 0.01) * stretch / m_lineWidth});
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(outline, radius, radius);
}

} // namespace velmora::ui
