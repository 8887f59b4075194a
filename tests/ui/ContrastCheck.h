#pragma once

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <vector>

class QQuickItem;

namespace velmora::test {

// WCAG 2.1 AA over the item tree of a real view: every Text, TextInput and Symbol that shows is
// measured against what lies beneath it, computed from the colours the items use - the window's
// colour, then every Rectangle, brand gradient and control background painted before it under the
// point, each with its opacity - at several points of the text or symbol, the worst counting.
// Text needs 4.5:1 (3:1 when large: 24 px, or 18.7 px bold), symbols 3:1. Disabled items are
// exempt, as WCAG exempts inactive components.
class ContrastCheck
{
public:
    // Walks the whole window `item` belongs to.
    explicit ContrastCheck(QQuickItem *item);

    // One line for every item under `root` below its ratio: what it is, its text, the ratio and
    // the colours.
    QStringList failures(QQuickItem *root) const;

    // The least ratio of the focus ring shown in `focused` (the visible FocusRing item inside it, or
    // it itself) against what lies beneath the ring's line; 0 when no ring shows.
    double focusRingRatio(QQuickItem *focused) const;

private:
    struct Fill
    {
        QQuickItem *item;
        QRectF sceneRect;
        std::function<QColor(QPointF)> colorAt;
    };

    void collect(QQuickItem *item);
    // What shows beneath `target` at a point of the scene: the fills painted before it.
    QColor backgroundAt(const QQuickItem *target, QPointF scenePoint) const;
    // The item's colour as it shows (its alpha times the opacity of it and its parents) against
    // what lies beneath it, at the worst of `points`.
    double leastRatio(const QQuickItem *item, QColor color, const std::vector<QPointF> &points) const;

    QColor m_windowColor;
    // Control backgrounds of the style's own drawing (button panels), with the controls' button colour.
    QHash<const QQuickItem *, QColor> m_panels;
    // Every visible item in paint order, and the fills among them with the position of their item.
    std::vector<QQuickItem *> m_items;
    std::vector<std::pair<std::size_t, Fill>> m_fills;
};

} // namespace velmora::test
