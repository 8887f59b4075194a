#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// Contrast between colours as WCAG 2.1 measures it, and colours derived to reach a given ratio, as
// the QML singleton Contrast. Theme derives its foreground colours with it from the desktop's
// palette, so text reaches 4.5:1 and symbols and focus rings 3:1 on every surface the views draw.
//
// A translucent foreground is measured as it shows: blended over the background.
class Contrast : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The ratios WCAG 2.1 AA asks for: normal text, and large text, symbols and focus indicators.
    static constexpr qreal textRatio = 4.5;
    static constexpr qreal graphicsRatio = 3.0;

    explicit Contrast(QObject *parent = nullptr);

    // The relative luminance of an opaque colour, 0 (black) to 1 (white).
    static qreal luminance(const QColor &color);
    // `foreground` (with its alpha) drawn over the opaque `background`.
    static QColor over(const QColor &foreground, const QColor &background);
    // (lighter + 0.05) / (darker + 0.05), from 1 to 21, of the foreground as it shows on the background.
    Q_INVOKABLE static qreal ratio(const QColor &foreground, const QColor &background);
    // The least ratio of `foreground` against any of `backgrounds` (colours).
    Q_INVOKABLE static qreal leastRatio(const QColor &foreground, const QVariantList &backgrounds);

    // `color` itself when it reaches `target` against every background; otherwise the colour of
    // the same hue and saturation, lightness moved away from the backgrounds as little as it takes
    // (as far as black or white).
    Q_INVOKABLE static QColor legible(const QColor &color, const QVariantList &backgrounds, qreal target);
    // The least opacity, not below `preferred`, at which `color` reaches `target` against every
    // background (1 when even that does not).
    Q_INVOKABLE static qreal opacityFor(
        const QColor &color, const QVariantList &backgrounds, qreal target, qreal preferred);
    // A fill for `foreground` to stand on: `fill` itself when `foreground` reaches `target` on it,
    // otherwise `fill` with its lightness moved away from the foreground's as little as it takes.
    Q_INVOKABLE static QColor fillFor(const QColor &fill, const QColor &foreground, qreal target);
};

} // namespace velmora::ui
