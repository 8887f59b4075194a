#include "ui/controls/BrandGradient.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmora::ui {

const QColor BrandGradient::start = QColor::fromRgbF(0.29f, 0.42f, 1.0f);
const QColor BrandGradient::end = QColor::fromRgbF(0.55f, 0.31f, 0.96f);

BrandGradient::BrandGradient(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BrandGradient::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void BrandGradient::paint(QPainter *painter)
{
    // Object mode: the gradient runs from (0, 0) to (1, 1) of the rectangle, so it stretches with
    // it instead of running at 45 degrees.
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawRoundedRect(boundingRect(), m_radius, m_radius);
}

} // namespace velmora::ui
