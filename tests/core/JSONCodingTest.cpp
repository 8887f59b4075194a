/*
 * Fixes the exact text forms that JSONCoding reads and writes for dates, UUIDs and 64-bit
 * integers. The readers return nullopt for input outside the accepted form instead of repairing
 * it, and the writers produce a single form.
 */
#include "core/JSONCoding.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <limits>

using namespace velmora;

namespace {

// Numbers arrive as text so that the JSON parser, not the C++ compiler, turns them into a value.
// The object around them lets one be fetched by key.
QJsonValue parsedMember(const char *numberText)
{
    return QJsonDocument::fromJson(QByteArray("{\"v\": ") + numberText + "}")
        .object()
        .value(QStringLiteral("v"));
}

} // namespace

TEST(JSONCodingDates, ReadingAcceptsZuluAndOffsetsOnly)
{
    const QDateTime nineThirty = QDateTime::fromSecsSinceEpoch(1740821400, Qt::UTC); // 2025-03-01T09:30:00Z
    // The offset is subtracted to reach UTC: 10:30 at +01:00 and 04:00 at -05:30 are both 09:30.
    // February 29 passes for 2024 but not for 2025, so the calendar is checked as well as the
    // layout.
    const struct
    {
        const char *text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2025-03-01T09:30:00Z", nineThirty},
        {"2025-03-01T10:30:00+01:00", nineThirty},
        {"2025-03-01T04:00:00-05:30", nineThirty},
        {"2025-03-01T09:30:00-00:00", nineThirty},
        {"2024-02-29T00:00:00Z", QDateTime::fromSecsSinceEpoch(1709164800, Qt::UTC)},
        {"2025-03-01T09:30:00.5Z", std::nullopt}, // no fractional seconds
        {"2025-03-01T09:30:00.000Z", std::nullopt},
        {"2025-03-01T09:30:00", std::nullopt}, // no zone
        {"2025-03-01 09:30:00Z", std::nullopt},
        {"2025-03-01T09:30:00z", std::nullopt},
        {"2025-03-01T09:30:00+0100", std::nullopt},
        {"2025-03-01T09:30:00+24:00", std::nullopt},
        {"2025-02-29T09:30:00Z", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T09:30:60Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"2025-3-01T09:30:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JSONCoding::parseDate(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(JSONCodingDates, WritingIsUtcWholeSecondsOrNothing)
{
    // This is 5 hours ahead of UTC and 1 ms short of the next second: the text must show UTC and
    // cut the fraction, as rounding would give 09:30:01.
    const QDateTime withMillis = QDateTime::fromMSecsSinceEpoch(1740821400999, QTimeZone(3600 * 5));
    EXPECT_EQ(JSONCoding::dateString(withMillis), "2025-03-01T09:30:00Z");
    // Sub-second parts go towards the past, before 1970 too.
    EXPECT_EQ(JSONCoding::dateString(QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(JSONCoding::dateString(QDateTime()), "");
    // The layout has room for four year digits, so year 10000 gives no text, just like an invalid
    // date.
    EXPECT_EQ(JSONCoding::dateString(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)), "");
    EXPECT_TRUE(JSONCoding::encode(QDateTime()).isUndefined());
}

TEST(JSONCodingUuids, CanonicalUpperCaseOutStrictFormIn)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("0b6c1e4a-5c1f-4e0b-9c7a-3d2f1a0b9c8d"));
    EXPECT_EQ(JSONCoding::uuidString(uuid), "0B6C1E4A-5C1F-4E0B-9C7A-3D2F1A0B9C8D");
    EXPECT_EQ(JSONCoding::parseUuid(u"0b6c1e4a-5c1f-4e0b-9c7a-3d2f1a0b9c8d"), uuid);
    EXPECT_EQ(JSONCoding::parseUuid(u"0B6C1E4A-5C1F-4E0B-9C7A-3D2F1A0B9C8D"), uuid);
    // QUuid::fromString() would accept the braces, so parseUuid has to be stricter than Qt.
    EXPECT_EQ(JSONCoding::parseUuid(u"{0B6C1E4A-5C1F-4E0B-9C7A-3D2F1A0B9C8D}"), std::nullopt);
    EXPECT_EQ(JSONCoding::parseUuid(u"0B6C1E4A5C1F4E0B9C7A3D2F1A0B9C8D"), std::nullopt);
    EXPECT_EQ(JSONCoding::parseUuid(u"0B6C1E4A-5C1F-4E0B-9C7A-3D2F1A0B9C8G"), std::nullopt);
}

TEST(JSONCodingIntegers, SixtyFourBitsExactNoDetourThroughDouble)
{
    const struct
    {
        // 2^63 is refused while 2^63 - 1 must pass; as doubles the two are the same number, so the
        // range cannot be checked there. "150.0" passes because its value is whole.
        const char *text;
        std::optional<qint64> expected;
    } cases[] = {
        {"9007199254740993", 9007199254740993LL}, // 2^53 + 1: a double would read ...992
        {"4611686018427387904", 4611686018427387904LL}, // 2^62
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"150.0", 150},
        {"1.5", std::nullopt},
        {"9223372036854775808", std::nullopt}, // does not fit
        {"1e300", std::nullopt},
        {"\"150\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JSONCoding::decodeInt64(parsedMember(c.text)), c.expected) << c.text;

    // Writing must be exact too: 2^62 + 1 sent through a double would end in 904.
    QJsonObject o;
    o.insert(QStringLiteral("a"), JSONCoding::encode(qint64(9007199254740993LL)));
    o.insert(QStringLiteral("b"), JSONCoding::encode(qint64(4611686018427387905LL)));
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    EXPECT_EQ(text, "{\"a\":9007199254740993,\"b\":4611686018427387905}");
}
