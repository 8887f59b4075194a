/*
 * Turns feed bytes into a checked version and download address, and orders versions by number.
 * Parsing and comparing share versionParts(), so a version that parse() accepts can also be
 * compared.
 */
#include "platform/desktop/UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <algorithm>

namespace velmora::desktop {

namespace {

constexpr qsizetype kMaxParts = 16;
// Nine digits keep a part at 999999999 or below, which fits quint32, so toUInt() cannot overflow.
constexpr qsizetype kMaxDigits = 9;

std::optional<QList<quint32>> versionParts(const QString &version)
{
    // split() keeps empty parts, so "1..2" and "1." are refused by the isEmpty() test below.
    const QStringList texts = version.split(QLatin1Char('.'));
    if (texts.size() > kMaxParts)
        return std::nullopt;
    QList<quint32> parts;
    for (const QString &text : texts) {
        if (text.isEmpty() || text.size() > kMaxDigits
            || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        parts << text.toUInt();
    }
    return parts;
}

} // namespace

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-string value reads as an empty string, which the checks below refuse.
    const QString version = object.value(QLatin1String("version")).toString();
    const QUrl url(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!versionParts(version) || !url.isValid() || url.scheme() != QLatin1String("https")
        || url.host().isEmpty())
        return std::nullopt;
    return UpdateFeed {version, url};
}

std::optional<std::strong_ordering> UpdateFeed::compareVersions(const QString &a, const QString &b)
{
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (!left || !right)
        return std::nullopt;
    // For "1.2" and "1.2.1" the third step compares 0 with 1 and gives less.
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        const quint32 l = i < left->size() ? left->at(i) : 0;
        const quint32 r = i < right->size() ? right->at(i) : 0;
        if (l != r)
            return l <=> r;
    }
    return std::strong_ordering::equal;
}

bool UpdateFeed::isNewerThan(const QString &current) const
{
    const auto order = compareVersions(version, current);
    // A malformed version leaves `order` empty, which reads as not newer.
    return order && *order == std::strong_ordering::greater;
}

} // namespace velmora::desktop
