/*
 * Measures the contrast of colours from their relative luminance and searches for a lightness or
 * opacity that reaches a wanted ratio. ratio() flattens the foreground onto the background first,
 * and leastRatio() takes the worst case of several backgrounds. legible(), opacityFor() and
 * fillFor() wrap such a measurement in a test for firstReaching(). When even the end of the range
 * fails the test, they return that end, so the target is not guaranteed.
 */
#include "ui/controls/Contrast.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace velmora::ui {

namespace {

qreal linear(qreal channel)
{
    // Undoes the sRGB transfer curve, since luminance adds up only in linear light: a channel of
    // 0.5 becomes about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The colour with its HSL lightness set to `lightness` (0 to 1), hue, saturation and alpha kept,
// in 8 bits a channel, as items store their colours.
QColor withLightness(const QColor &color, qreal lightness)
{
    const QColor hsl = color.toHsl();
    // Rounding to 8 bits here means the searches test the very colour that is returned.
    return QColor::fromRgba(
        QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness), hsl.alphaF()).rgba());
}

// The smallest step from `from` towards `to` (in 0...1) at which `reaches` holds, by bisection;
// `to` when nothing short of it does.
qreal firstReaching(qreal from, qreal to, const std::function<bool(qreal)> &reaches)
{
    if (reaches(from))
        return from;
    if (!reaches(to))
        return to;
    // The test fails at `failing` and holds at `passing` throughout, so the returned value has
    // passed it. This works in both directions, also when `to` is below `from`.
    qreal failing = from;
    qreal passing = to;
    // 24 halvings narrow a range of 1 to about 0.00000006, far finer than an 8-bit step.
    for (int i = 0; i < 24; ++i) {
        const qreal middle = (failing + passing) / 2;
        (reaches(middle) ? passing : failing) = middle;
    }
    return passing;
}

} // namespace

Contrast::Contrast(QObject *parent)
    : QObject(parent)
{ }

qreal Contrast::luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor Contrast::over(const QColor &foreground, const QColor &background)
{
    const QColor fg = foreground.toRgb();
    const QColor bg = background.toRgb();
    const qreal alpha = fg.alphaF();
    // White at alpha 0.5 over black gives 0.5 a channel. The background's own alpha is not used;
    // it counts as opaque.
    const auto mix = [alpha](qreal top, qreal bottom) { return float(top * alpha + bottom * (1 - alpha)); };
    return QColor::fromRgbF(
        mix(fg.redF(), bg.redF()), mix(fg.greenF(), bg.greenF()), mix(fg.blueF(), bg.blueF()), 1.0f);
}

qreal Contrast::ratio(const QColor &foreground, const QColor &background)
{
    const qreal a = luminance(over(foreground, background));
    const qreal b = luminance(background);
    // Ordering the two makes the ratio at least 1 whichever is lighter; black and white give 1.05
    // / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

qreal Contrast::leastRatio(const QColor &foreground, const QVariantList &backgrounds)
{
    qreal least = std::numeric_limits<qreal>::max();
    for (const QVariant &background : backgrounds)
        least = std::min(least, ratio(foreground, background.value<QColor>()));
    // Without backgrounds nothing limits the contrast, so the highest possible ratio is reported.
    return backgrounds.isEmpty() ? 21 : least;
}

QColor Contrast::legible(const QColor &color, const QVariantList &backgrounds, qreal target)
{
    if (leastRatio(color, backgrounds) >= target)
        return color;
    // Away from the backgrounds: darker on light ones, lighter on dark ones.
    qreal meanLuminance = 0;
    for (const QVariant &background : backgrounds)
        meanLuminance += luminance(background.value<QColor>());
    // An empty list gets here if the target exceeds 21; the divisor of 1 avoids dividing by zero.
    meanLuminance /= std::max<qsizetype>(backgrounds.size(), 1);
    const qreal start = color.toHsl().lightnessF();
    // Near 0.18 black and white contrast about equally: 0.23 / 0.05 = 4.6 against 1.05 / 0.23 =
    // 4.57.
    const qreal end = meanLuminance > 0.18 ? 0.0 : 1.0;
    const qreal lightness = firstReaching(start, end, [&](qreal step) {
        return leastRatio(withLightness(color, step), backgrounds) >= target;
    });
    return withLightness(color, lightness);
}

qreal Contrast::opacityFor(const QColor &color, const QVariantList &backgrounds, qreal target, qreal preferred)
{
    const auto at = [&](qreal opacity) {
        QColor translucent = color;
        // The opacity multiplies the colour's own alpha: 0.5 at opacity 0.8 is tested as 0.4.
        translucent.setAlphaF(float(color.alphaF() * opacity));
        return leastRatio(translucent, backgrounds) >= target;
    };
    return firstReaching(std::clamp<qreal>(preferred, 0, 1), 1.0, at);
}

QColor Contrast::fillFor(const QColor &fill, const QColor &foreground, qreal target)
{
    const auto reaches = [&](qreal lightness) {
        return ratio(foreground, withLightness(fill, lightness)) >= target;
    };
    const qreal start = fill.toHsl().lightnessF();
    if (reaches(start))
        return fill;
    // The fill moves away from the foreground: darker under light text, lighter under dark text.
    const qreal end = luminance(foreground) > 0.18 ? 0.0 : 1.0;
    return withLightness(fill, firstReaching(start, end, reaches));
}

} // namespace velmora::ui
