/*
 * Checks the text shown for byte counts, in decimal units of 1000, first in the C locale and then
 * in German.
 */
#include "core/ByteFormat.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>

using namespace velmora;

namespace {

class ByteFormatTest : public ::testing::Test
{
protected:
    // The default locale belongs to the whole process, so it is fixed before each test and put
    // back afterwards; otherwise the German one would leak into later tests.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST_F(ByteFormatTest, UnitsRoundingAndBoundaries)
{
    // KB has no decimals, MB up to one and GB up to two, with trailing zeros dropped: 10,040,000
    // is 10.04 MB, rounds to 10.0 and reads "10 MB". The unit is chosen after rounding, so
    // 999,950,000 becomes 1 GB and not 1000 MB. The smallest qint64 has no positive counterpart to
    // negate into.
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"}, // a non-zero amount never reads as zero
        {999, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {300'000, "300 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"}, // rounds up to 1000 KB, so it is shown in the next unit
        {999'999, "1 MB"},
        {1'000'000, "1 MB"},
        {1'200'000, "1.2 MB"},
        {1'250'000, "1.3 MB"},
        {10'040'000, "10 MB"},
        {999'949'999, "999.9 MB"},
        {999'950'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {2'500'000'000, "2.5 GB"},
        {1'500'000'000'000, "1500 GB"}, // no larger unit
        {-1'200'000, "-1.2 MB"},
        {-1, "-1 KB"},
        {std::numeric_limits<qint64>::max(), "9223372036.85 GB"},
        {std::numeric_limits<qint64>::min(), "-9223372036.85 GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ByteFormat::string(c.bytes), c.text) << c.bytes;
}

TEST_F(ByteFormatTest, FollowsTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ByteFormat::string(1'200'000), "1,2 MB");
    EXPECT_EQ(ByteFormat::string(1'234'567'890), "1,23 GB");
    EXPECT_EQ(ByteFormat::string(1'000'000), "1 MB");
    // German groups the digits with a dot, where the C locale above gives plain "1500 GB".
    EXPECT_EQ(ByteFormat::string(1'500'000'000'000), "1.500 GB");
}
