#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// One symbol of the application's set ("folder.fill", "xmark", ...) drawn in any colour at any
// size, from its vector source at the screen's pixel density, so it is crisp at 1x and 2x. The item
// is `size` x `size` unless given another width and height; the symbol keeps its proportions.
// An unknown name draws nothing.
class Symbol : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(qreal size READ symbolSize WRITE setSymbolSize NOTIFY sizeChanged FINAL)
    // Whether the set has the symbol (for tests and placeholders).
    Q_PROPERTY(bool isValid READ isValid NOTIFY nameChanged FINAL)

public:
    explicit Symbol(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal symbolSize() const { return m_size; }
    void setSymbolSize(qreal size);
    bool isValid() const;

    void paint(QPainter *painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void sizeChanged();

private:
    QString m_name;
    QColor m_color = Qt::black;
    qreal m_size = 16;
};

} // namespace velmora::ui
