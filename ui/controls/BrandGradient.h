#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// A rounded rectangle filled with the brand gradient: from the brand's blue at the top-leading
// corner to its violet at the bottom-trailing corner, stretched with the rectangle (corner to
// corner whatever its proportions).
class BrandGradient : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)

public:
    static const QColor start;
    static const QColor end;

    explicit BrandGradient(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

signals:
    void radiusChanged();

private:
    qreal m_radius = 0;
};

} // namespace velmora::ui
