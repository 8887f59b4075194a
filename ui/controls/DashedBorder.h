#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// A dashed outline drawn just inside the item's rounded rectangle (Qt Quick's Rectangle draws only
// solid borders), at the window's pixel density. The dashes are stretched by a hair so that a whole
// number of dash-and-gap steps goes round the outline and no short dash is left where it closes.
class DashedBorder : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged FINAL)
    // Lengths along the outline, in points.
    Q_PROPERTY(qreal dashLength READ dashLength WRITE setDashLength NOTIFY dashChanged FINAL)
    Q_PROPERTY(qreal gapLength READ gapLength WRITE setGapLength NOTIFY dashChanged FINAL)

public:
    explicit DashedBorder(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);
    qreal dashLength() const { return m_dash; }
    void setDashLength(qreal length);
    qreal gapLength() const { return m_gap; }
    void setGapLength(qreal length);

    void paint(QPainter *painter) override;

signals:
    void radiusChanged();
    void colorChanged();
    void lineWidthChanged();
    void dashChanged();

private:
    qreal m_radius = 0;
    QColor m_color = Qt::black;
    qreal m_lineWidth = 1;
    qreal m_dash = 5;
    qreal m_gap = 4;
};

} // namespace velmora::ui
