/*
 * Turns a byte count into a short text: integer arithmetic picks the unit and rounds, and the
 * locale supplies the digits. The units are tried from small to large, and the limit is checked on
 * the rounded figure, not on the raw bytes.
 */
#include "core/ByteFormat.h"

#include <QLocale>

#include <algorithm>

namespace velmora::ByteFormat {

namespace {

// `steps` counts units of 10^-fractionDigits; trailing fraction zeros are dropped.
QString number(const QLocale &locale, quint64 steps, int fractionDigits)
{
    double divisor = 1;
    for (int i = 0; i < fractionDigits; ++i)
        divisor *= 10;
    QString text = locale.toString(static_cast<double>(steps) / divisor, 'f', fractionDigits);
    // Only fraction zeros may go: 10 tenths become "1.0", then "1.", then "1", while a whole "300"
    // must keep its zeros.
    if (fractionDigits > 0) {
        const QString zero = locale.zeroDigit();
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(locale.decimalPoint()))
            text.chop(locale.decimalPoint().size());
    }
    return text;
}

} // namespace

QString string(qint64 bytes)
{
    const QLocale locale;
    // The magnitude in unsigned arithmetic, so the most negative value has one too.
    const quint64 magnitude = bytes < 0 ? 0 - static_cast<quint64>(bytes) : static_cast<quint64>(bytes);

    QString text;
    if (magnitude == 0) {
        text = number(locale, 0, 0) + QStringLiteral(" KB");
    } else if (const quint64 kilobytes = std::max<quint64>(1, (magnitude + 500) / 1000); kilobytes < 1000) {
        text = number(locale, kilobytes, 0) + QStringLiteral(" KB");
    } else if (const quint64 tenthsMB = (magnitude + 50'000) / 100'000; tenthsMB < 10'000) {
        // 999,499 bytes still round to 999 KB, but 999,500 round to 1000, fail the test above and
        // arrive here as 10 tenths, "1 MB".
        text = number(locale, tenthsMB, 1) + QStringLiteral(" MB");
    } else {
        text = number(locale, (magnitude + 5'000'000) / 10'000'000, 2) + QStringLiteral(" GB");
    }
    return bytes < 0 ? locale.negativeSign() + text : text;
}

} // namespace velmora::ByteFormat
