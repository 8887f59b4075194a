/*
 * Converts UUIDs, dates, paths and plain scalars to the JSON forms kept on disk and reads them
 * back strictly. Writing goes through one fixed text form per type, and a date without such a form
 * ends up as an undefined value. Reading checks the JSON type first and the text form after it,
 * and answers std::nullopt rather than converting loosely. Nothing here keeps state between calls.
 */
#include "core/JSONCoding.h"

#include "platform/fs/PathNames.h"

#include <QDate>
#include <QTime>
#include <QVariant>

#include <cmath>

namespace velmora::JSONCoding {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads `count` decimal digits at `pos`; -1 when any of them is not a digit.
int digits(QStringView text, qsizetype pos, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // There is no bounds check here: parseDate has already fixed the length at 20 or 25 before
        // it asks for a position.
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString uuidString(const QUuid &uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    // QUuid::fromString reports malformed text only as a null UUID, so the 8-4-4-4-12 form is
    // checked beforehand. An all-zero UUID can then still be read as a real value.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString dateString(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const qint64 msecs = date.toMSecsSinceEpoch();
    qint64 secs = msecs / 1000;
    // Division truncates towards zero, which would round times before 1970 forwards. For -1500 ms
    // it gives -1, and the correction makes it -2, that is 23:59:58 on the last day of 1969.
    if (msecs % 1000 < 0)
        --secs;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    const QDate d = utc.date();
    const QTime t = utc.time();
    // The year must fit the four digits that parseDate reads back.
    if (d.year() < 1 || d.year() > 9999)
        return {};
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second());
}

std::optional<QDateTime> parseDate(QStringView text)
{
    // YYYY-MM-DDTHH:MM:SS followed by "Z" or "+HH:MM" / "-HH:MM".
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // A non-digit shows up as -1 here. Zero months or days, hour 24 and second 60 pass this test
    // and are turned away by the QDate and QTime checks below.
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != u'Z')
            return std::nullopt;
    } else {
        const QChar sign = text[19];
        const int offsetHours = digits(text, 20, 2), offsetMinutes = digits(text, 23, 2);
        if ((sign != u'+' && sign != u'-') || text[22] != u':' || offsetHours < 0 || offsetHours > 23
            || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        // "+01:30" gives 5400 and "-01:30" gives -5400.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == u'-' ? -1 : 1);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The offset says how far the written time is ahead of UTC, so it is subtracted:
    // 10:30:00+01:00 becomes 09:30:00Z.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QJsonValue encode(const QDateTime &date)
{
    const QString text = dateString(date);
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return text;
}

namespace {

QString bytesKey(QLatin1StringView key)
{
    return QString(key) + QLatin1StringView("Bytes");
}

} // namespace

void insertPath(QJsonObject &object, QLatin1StringView key, std::string_view path)
{
    object.insert(key, fs::PathNames::displayPath(path));
    if (!fs::PathNames::isText(path)) {
        const QByteArray bytes(path.data(), qsizetype(path.size()));
        // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing. The slash
        // is exempt to keep the folders readable.
        object.insert(bytesKey(key), QString::fromLatin1(bytes.toPercentEncoding("/")));
    }
}

std::optional<std::string> decodePath(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue text = object.value(key);
    if (!text.isString())
        return std::nullopt;
    // The exact bytes win over the text. If they are present with the wrong type, the read fails
    // instead of falling back to text that may have lost bytes.
    const QJsonValue bytes = object.value(bytesKey(key));
    if (bytes.isUndefined() || bytes.isNull())
        return fs::PathNames::nativePath(text.toString());
    if (!bytes.isString())
        return std::nullopt;
    return QByteArray::fromPercentEncoding(bytes.toString().toLatin1()).toStdString();
}

std::optional<QString> decodeString(const QJsonValue &json)
{
    if (!json.isString())
        return std::nullopt;
    return json.toString();
}

std::optional<bool> decodeBool(const QJsonValue &json)
{
    if (!json.isBool())
        return std::nullopt;
    return json.toBool();
}

std::optional<qint64> decodeInt64(const QJsonValue &json)
{
    if (!json.isDouble())
        return std::nullopt;
    // The parser keeps every integral number that fits 64 bits as an exact integer.
    const QVariant exact = json.toVariant();
    if (exact.metaType().id() == QMetaType::LongLong)
        return exact.toLongLong();
    // A double built in code: only integral values that a double holds exactly.
    const double d = json.toDouble();
    constexpr double limit = 9007199254740992.0; // 2^53
    // Beyond 2^53 neighbouring integers share one double, so the intended number is unknown. The
    // test also refuses 2.5, NaN and infinity, and keeps the cast in range.
    if (std::trunc(d) == d && std::fabs(d) <= limit)
        return static_cast<qint64>(d);
    return std::nullopt;
}

std::optional<QUuid> decodeUuid(const QJsonValue &json)
{
    if (!json.isString())
        return std::nullopt;
    return parseUuid(json.toString());
}

std::optional<QDateTime> decodeDate(const QJsonValue &json)
{
    if (!json.isString())
        return std::nullopt;
    return parseDate(json.toString());
}

} // namespace velmora::JSONCoding
