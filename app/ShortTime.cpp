#include "app/ShortTime.h"

#include <QRegularExpression>
#include <QStringList>

namespace velmora::ShortTime {

QString string(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, withoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
}

QString withoutSeconds(const QString &format)
{
    // The seconds (s, ss) and milliseconds (z, zzz) with the separators in front of them; text in
    // single quotes is literal and stays.
    static const QRegularExpression seconds(QStringLiteral("[^A-Za-z]*s{1,2}(?:[^A-Za-z]*z{1,3})?|[^A-Za-z]*z{1,3}"));
    QStringList parts = format.split(QLatin1Char('\''));
    for (qsizetype i = 0; i < parts.size(); i += 2)
        parts[i].remove(seconds);
    return parts.join(QLatin1Char('\'')).trimmed();
}

} // namespace velmora::ShortTime
