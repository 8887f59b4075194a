#include "ui/TextFitInspector.h"

#include <QFont>
#include <QQuickItem>
#include <QTextLayout>

#include <vector>

namespace velmora::test {

namespace {

// Text metrics come in fractions of a pixel; less than this is no fault.
constexpr qreal tolerance = 0.5;
// Qt::ElideNone, as a Text's elide property holds it.
constexpr int elideNone = Qt::ElideNone;
// Text.Wrap: at word boundaries where it can, else anywhere.
constexpr int wrapAtWordBoundaryOrAnywhere = 4;

struct ShownText
{
    QString description;
    // The part of its letters the clipping items let show, in the view's coordinates.
    QRectF shown;
};

QString describe(const QQuickItem *item, const QQuickItem *view)
{
    QString text = item->property("text").toString().simplified();
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    QStringList names;
    for (const QQuickItem *i = item; i && i != view; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            names.prepend(i->objectName());
    }
    return names.isEmpty() ? QStringLiteral("\"%1\"").arg(text)
                           : QStringLiteral("\"%1\" (%2)").arg(text, names.join(QStringLiteral(" > ")));
}

qreal number(const QQuickItem *item, const char *property)
{
    return item->property(property).toReal();
}

// The rectangle a Text's letters take in its own coordinates: its content, placed in the box
// inside its padding by its alignment. An overlong text starts where its alignment puts it and
// runs past the box.
QRectF letterRect(const QQuickItem *text)
{
    const qreal width = number(text, "contentWidth");
    const qreal height = number(text, "contentHeight");
    const qreal left = number(text, "leftPadding");
    const qreal top = number(text, "topPadding");
    const qreal boxWidth = text->width() - left - number(text, "rightPadding");
    const qreal boxHeight = text->height() - top - number(text, "bottomPadding");
    const int horizontal = text->property("effectiveHorizontalAlignment").toInt();
    const int vertical = text->property("verticalAlignment").toInt();
    qreal x = left;
    if (horizontal & Qt::AlignRight)
        x = left + boxWidth - width;
    else if (horizontal & Qt::AlignHCenter)
        x = left + (boxWidth - width) / 2;
    qreal y = top;
    if (vertical & Qt::AlignBottom)
        y = top + boxHeight - height;
    else if (vertical & Qt::AlignVCenter)
        y = top + (boxHeight - height) / 2;
    return {x, y, width, height};
}

// Whether a Text that wraps anywhere when it must has to break a word (a long compound, say) to
// fit its box: the lines it would have if it broke only where the language allows (between words;
// between the characters of Chinese and Japanese) do not all fit.
bool breaksAWord(const QQuickItem *text, qreal boxWidth)
{
    if (text->property("wrapMode").toInt() != wrapAtWordBoundaryOrAnywhere)
        return false;
    QTextLayout layout(text->property("text").toString(), text->property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    bool breaks = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(boxWidth);
        breaks = breaks || line.naturalTextWidth() > boxWidth + tolerance;
    }
    layout.endLayout();
    return breaks;
}

QString describeContainer(const QQuickItem *item)
{
    const QString type = QString::fromLatin1(item->metaObject()->className()).section(u'_', 0, 0);
    return item->objectName().isEmpty() ? type : QStringLiteral("%1 %2").arg(type, item->objectName());
}

struct Walk
{
    QQuickItem *view = nullptr;
    QStringList problems;
    std::vector<ShownText> texts;
    // The items the current one lies in that have a width, innermost last, with their boxes in the
    // view's coordinates.
    std::vector<std::pair<const QQuickItem *, QRectF>> containers;
};

void inspectText(QQuickItem *item, const QRectF &clip, Walk &walk)
{
    const QString description = describe(item, walk.view);
    const qreal boxWidth = item->width() - number(item, "leftPadding") - number(item, "rightPadding");
    const qreal boxHeight = item->height() - number(item, "topPadding") - number(item, "bottomPadding");
    if (item->property("elide").toInt() == elideNone) {
        const qreal width = number(item, "contentWidth");
        const qreal height = number(item, "contentHeight");
        if (width > boxWidth + tolerance)
            walk.problems << QStringLiteral("%1 is %2 px wide in a box of %3 px")
                                 .arg(description, QString::number(width, 'f', 1), QString::number(boxWidth, 'f', 1));
        if (breaksAWord(item, boxWidth))
            walk.problems << QStringLiteral("%1 breaks a word to fit its box of %2 px")
                                 .arg(description, QString::number(boxWidth, 'f', 1));
        if (height > boxHeight + tolerance)
            walk.problems << QStringLiteral("%1 is %2 px tall in a box of %3 px")
                                 .arg(description, QString::number(height, 'f', 1), QString::number(boxHeight, 'f', 1));
    }
    const QRectF letters = item->mapRectToItem(walk.view, letterRect(item));
    const QRectF shown = letters & clip;
    if (shown.isEmpty())
        return;
    // Letters past the side of an item they lie in (a row of texts wider than its container, say),
    // or out of the view.
    const auto outside = [&](const QRectF &box) {
        return shown.left() < box.left() - tolerance || shown.right() > box.right() + tolerance;
    };
    if (outside(QRectF(0, 0, walk.view->width(), 0)) || shown.top() < -tolerance
        || shown.bottom() > walk.view->height() + tolerance) {
        walk.problems << QStringLiteral("%1 runs out of the view").arg(description);
    } else {
        for (auto container = walk.containers.rbegin(); container != walk.containers.rend(); ++container) {
            if (outside(container->second)) {
                walk.problems << QStringLiteral("%1 runs out of the %2 it lies in")
                                     .arg(description, describeContainer(container->first));
                break;
            }
        }
    }
    walk.texts.push_back({description, shown});
}

void collect(QQuickItem *item, QRectF clip, Walk &walk)
{
    if (!item->isVisible() || item->opacity() <= 0.01)
        return;
    const QRectF box = item->mapRectToItem(walk.view, QRectF(0, 0, item->width(), item->height()));
    if (item->clip())
        clip &= box;
    if (clip.isEmpty())
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty())
        inspectText(item, clip, walk);
    const bool container = item->width() > 0 && !item->inherits("QQuickText");
    if (container)
        walk.containers.emplace_back(item, box);
    for (QQuickItem *child : item->childItems())
        collect(child, clip, walk);
    if (container)
        walk.containers.pop_back();
}

} // namespace

QStringList TextFitInspector::problems(QQuickItem *view)
{
    if (!view)
        return {QStringLiteral("no view")};
    Walk walk;
    walk.view = view;
    const qreal far = 1e6;
    collect(view, QRectF(-far, -far, 2 * far, 2 * far), walk);
    const std::vector<ShownText> &texts = walk.texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const QRectF common = texts[i].shown & texts[j].shown;
            if (common.width() > 1 && common.height() > 1)
                walk.problems << QStringLiteral("%1 and %2 overlap").arg(texts[i].description, texts[j].description);
        }
    }
    return walk.problems;
}

} // namespace velmora::test
