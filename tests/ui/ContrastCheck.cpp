/*
 * Works out the contrast of text, symbols and the focus ring from the item tree, without reading
 * rendered pixels. The constructor walks the whole window in paint order and records the items and
 * the filled areas among them; failures() and focusRingRatio() then sample points on an item and
 * stack up the fills painted before it. Fill colours and places are fixed at construction, while
 * the colour and position of the item under test are read at the call, so a changed window needs a
 * new ContrastCheck.
 */
#include "ui/ContrastCheck.h"

#include "ui/controls/BrandGradient.h"
#include "ui/controls/Contrast.h"

#include <QFont>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace velmora::test {

namespace {

using ui::Contrast;

// The opacity an item is drawn with: its own times its parents'.
qreal effectiveOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor objectColor(const QObject *object, const char *name)
{
    return object ? object->property(name).value<QColor>() : QColor();
}

// Null in gives null out, so lookups can be chained without a check between them.
QObject *objectProperty(const QObject *object, const char *name)
{
    return object ? qvariant_cast<QObject *>(object->property(name)) : nullptr;
}

// pixelSize() is -1 for a font set in points, which are then converted at 96 dpi: 18 pt is 24
// pixels, and 14 pt is 18.67, just above the limit for bold text.
bool isLargeText(const QFont &font)
{
    const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
    return pixels >= 24 || (pixels >= 18.66 && font.weight() >= QFont::Bold);
}

// Points across the painted text of a Text or TextInput (its content, placed by its alignment
// inside its padding), in scene coordinates.
std::vector<QPointF> textPoints(const QQuickItem *item)
{
    const qreal left = item->property("leftPadding").toReal();
    const qreal right = item->property("rightPadding").toReal();
    const qreal top = item->property("topPadding").toReal();
    const qreal bottom = item->property("bottomPadding").toReal();
    // Kept at 1 or more so that the clamps below never get an upper bound under their lower one,
    // which std::clamp does not allow.
    const qreal innerWidth = std::max<qreal>(1, item->width() - left - right);
    const qreal innerHeight = std::max<qreal>(1, item->height() - top - bottom);
    const qreal width = std::clamp<qreal>(item->property("contentWidth").toReal(), 1, innerWidth);
    const qreal height = std::clamp<qreal>(item->property("contentHeight").toReal(), 1, innerHeight);
    const int horizontal = item->property("horizontalAlignment").toInt();
    const int vertical = item->property("verticalAlignment").toInt();
    // An item 200 wide with 10 of padding on each side and right-aligned content of 60 starts at
    // 10 + (180 - 60) = 130, so the points lie at 136, 160 and 184.
    const qreal x = left
        + (horizontal & Qt::AlignRight ? innerWidth - width : horizontal & Qt::AlignHCenter ? (innerWidth - width) / 2 : 0);
    const qreal y = top
        + (vertical & Qt::AlignBottom ? innerHeight - height : vertical & Qt::AlignVCenter ? (innerHeight - height) / 2 : 0);
    std::vector<QPointF> points;
    for (const qreal across : {0.1, 0.5, 0.9})
        for (const qreal down : {0.3, 0.7})
            points.push_back(item->mapToScene(QPointF(x + width * across, y + height * down)));
    return points;
}

// Nine points in the middle of the item, for a width of 20 at 6, 10 and 14.
std::vector<QPointF> boxPoints(const QQuickItem *item)
{
    std::vector<QPointF> points;
    for (const qreal across : {0.3, 0.5, 0.7})
        for (const qreal down : {0.3, 0.5, 0.7})
            points.push_back(item->mapToScene(QPointF(item->width() * across, item->height() * down)));
    return points;
}

// Whether a clipping parent hides the item's middle (a row scrolled out of its list).
bool isClippedAway(const QQuickItem *item)
{
    // Only the middle decides: a row partly scrolled out is still checked while its middle shows.
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip() && !up->mapRectToScene(QRectF(0, 0, up->width(), up->height())).contains(middle))
            return true;
    }
    return false;
}

QString describe(const QQuickItem *item, const QString &what, double ratio, double needed, QColor fg, QColor bg)
{
    QString name = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty())
        name += QLatin1Char('#') + item->objectName();
    // The arguments go in with a single arg() call, so a "%1" within the item's own text is not
    // taken for a placeholder.
    return QStringLiteral("%1 \"%2\": %3:1 (needs %4:1), %5 on %6")
        .arg(name, what.left(60), QString::number(ratio, 'f', 2), QString::number(needed, 'f', 1),
            fg.name(QColor::HexArgb), bg.name());
}

} // namespace

// The walk starts at the window's content item, not at the given item, because the backgrounds may
// belong to its parents or to items beside them. Without a window nothing is collected: failures()
// is then empty and focusRingRatio() 0.
ContrastCheck::ContrastCheck(QQuickItem *item)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return;
    m_windowColor = window->color();
    collect(window->contentItem());
}

// Appends in the order Qt Quick paints: children with negative z, the item itself, then the other
// children. backgroundAt() relies on this order. An invisible item is left out with its whole
// subtree.
void ContrastCheck::collect(QQuickItem *item)
{
    if (!item->isVisible())
        return;
    // A control's background of the style's own drawing (a button panel) is filled with the
    // control's button colour.
    if (item->inherits("QQuickControl")) {
        // Noted before the children are visited, since the background is one of them and looks
        // itself up in m_panels when its turn comes.
        auto *background = qobject_cast<QQuickItem *>(objectProperty(item, "background"));
        if (background && !background->inherits("QQuickRectangle") && background->inherits("QQuickPaintedItem"))
            m_panels.insert(background, objectColor(objectProperty(item, "palette"), "button"));
    }

    QList<QQuickItem *> children = item->childItems();
    // The sort has to be stable: siblings of equal z are painted in the order of childItems().
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    auto child = children.begin();
    for (; child != children.end() && (*child)->z() < 0; ++child)
        collect(*child);

    // The item's place in m_items also marks its fill, which lets backgroundAt() tell what was
    // painted before a given item.
    const std::size_t index = m_items.size();
    m_items.push_back(item);
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal opacity = effectiveOpacity(item);
    if (item->inherits("QQuickRectangle")) {
        const QColor color = withOpacity(objectColor(item, "color"), opacity);
        if (color.alpha() > 0)
            m_fills.push_back({index, {item, rect, [color](QPointF) { return color; }}});
    } else if (item->inherits("velmora::ui::BrandGradient")) {
        // Corner to corner: the share of the way is the mean of the point's fractions across and down.
        m_fills.push_back({index, {item, rect, [rect, opacity](QPointF point) {
                                      // In a 200 by 100 area, a point 50 across and 75 down gives
                                      // (0.25 + 0.75) / 2 = 0.5, halfway between the two colours.
                                      // backgroundAt() asks only for points the rectangle
                                      // contains, and an empty QRectF contains none, so neither
                                      // division is by zero.
                                      const qreal t = std::clamp(((point.x() - rect.left()) / rect.width()
                                                                     + (point.y() - rect.top()) / rect.height())
                                                              / 2,
                                          0.0, 1.0);
                                      const QColor &a = ui::BrandGradient::start;
                                      const QColor &b = ui::BrandGradient::end;
                                      return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                          float(a.blueF() + (b.blueF() - a.blueF()) * t), float(opacity));
                                  }}});
    } else if (m_panels.contains(item)) {
        const QColor color = withOpacity(m_panels.value(item), opacity);
        m_fills.push_back({index, {item, rect, [color](QPointF) { return color; }}});
    }

    for (; child != children.end(); ++child)
        collect(*child);
}

// Starts from the window colour and lays each fill containing the point over the result so far,
// bottom to top. A target that was not collected gets all the fills.
QColor ContrastCheck::backgroundAt(const QQuickItem *target, QPointF point) const
{
    const auto position = std::find(m_items.begin(), m_items.end(), target);
    const std::size_t limit = std::size_t(position - m_items.begin());
    QColor background = m_windowColor;
    for (const auto &[index, fill] : m_fills) {
        // m_fills is in rising index order, so the rest can be skipped. Stopping at the target's
        // own index also leaves out its own fill.
        if (index >= limit)
            break;
        if (fill.sceneRect.contains(point))
            background = Contrast::over(fill.colorAt(point), background);
    }
    return background;
}

double ContrastCheck::leastRatio(const QQuickItem *item, QColor color, const std::vector<QPointF> &points) const
{
    const QColor shown = withOpacity(color, effectiveOpacity(item));
    // 21 is the highest ratio there is, black on white, so any point can only lower it.
    double least = 21;
    for (const QPointF &point : points)
        least = std::min(least, Contrast::ratio(shown, backgroundAt(item, point)));
    return least;
}

QStringList ContrastCheck::failures(QQuickItem *root) const
{
    QStringList lines;
    for (QQuickItem *item : m_items) {
        // WCAG exempts disabled controls from its contrast minimum; almost transparent or empty
        // items show nothing to measure.
        if (!item->isEnabled() || effectiveOpacity(item) < 0.05 || item->width() <= 0 || item->height() <= 0)
            continue;
        bool inside = false;
        // The search begins at the item itself, so root is checked along with its descendants.
        for (const QQuickItem *up = item; up && !inside; up = up->parentItem())
            inside = up == root;
        if (!inside || isClippedAway(item))
            continue;
        QString what;
        // Ordinary text keeps this limit; large text and symbols switch to graphicsRatio below.
        double needed = Contrast::textRatio;
        std::vector<QPointF> points;
        if (item->inherits("QQuickText") || item->inherits("QQuickTextInput")) {
            what = item->property("text").toString();
            if (what.trimmed().isEmpty())
                continue;
            if (isLargeText(item->property("font").value<QFont>()))
                needed = Contrast::graphicsRatio;
            points = textPoints(item);
        } else if (item->inherits("velmora::ui::Symbol")) {
            if (!item->property("isValid").toBool())
                continue;
            what = item->property("name").toString();
            needed = Contrast::graphicsRatio;
            points = boxPoints(item);
        } else {
            continue;
        }
        const QColor color = objectColor(item, "color");
        const double ratio = leastRatio(item, color, points);
        // The small allowance keeps a rounding error from failing a ratio that just meets the
        // limit.
        if (ratio + 1e-6 < needed) {
            // The ratio is the least of all points, while the background named is the one under
            // the first, so over a gradient the two may differ.
            lines << describe(item, what, ratio, needed, withOpacity(color, effectiveOpacity(item)),
                backgroundAt(item, points.front()));
        }
    }
    return lines;
}

// Takes the first visible item named focusRing that is the focused item or lies below it. 0 stands
// for no ring or no border; a real ratio is at least 1, so the two cannot be confused.
double ContrastCheck::focusRingRatio(QQuickItem *focused) const
{
    const QQuickItem *ring = nullptr;
    for (QQuickItem *item : m_items) {
        if (item->objectName() != QLatin1String("focusRing") || effectiveOpacity(item) < 0.05)
            continue;
        for (const QQuickItem *up = item; up && !ring; up = up->parentItem()) {
            if (up == focused)
                ring = item;
        }
        if (ring)
            break;
    }
    if (!ring)
        return 0;
    const QObject *border = objectProperty(ring, "border");
    const qreal line = border ? border->property("width").toReal() : 0;
    if (line <= 0)
        return 0;
    const qreal w = ring->width();
    const qreal h = ring->height();
    // The middle of each side, half a line width in, so that the points fall on the stroke: a 100
    // by 40 ring with a line of 2 gives (50, 1), (50, 39), (1, 20) and (99, 20).
    const std::vector<QPointF> points {ring->mapToScene(QPointF(w / 2, line / 2)),
        ring->mapToScene(QPointF(w / 2, h - line / 2)), ring->mapToScene(QPointF(line / 2, h / 2)),
        ring->mapToScene(QPointF(w - line / 2, h / 2))};
    return leastRatio(ring, objectColor(border, "color"), points);
}

} // namespace velmora::test
