/*
 * Checks that time formats lose their seconds field along with its separator, first on fixed
 * format strings and then on a time rendered for particular locales and for every locale Qt lists.
 */
#include "app/ShortTime.h"

#include <gtest/gtest.h>

namespace ShortTime = velmora::ShortTime;

TEST(ShortTimeTest, TheShortFormatLosesItsSecondsAndKeepsTheRest)
{
    // The separator before the seconds goes with them, while the space after stays: "h:mm:ss AP"
    // becomes "h:mm AP". Milliseconds go too, and a format without seconds comes back unchanged.
    const struct
    {
        const char *format;
        const char *expected;
    } cases[] = {
        {"HH:mm:ss", "HH:mm"},
        {"h:mm:ss AP", "h:mm AP"},
        {"H.mm.ss", "H.mm"},
        {"HH:mm:ss.zzz", "HH:mm"},
        {"h:mm AP", "h:mm AP"},
        {"HH:mm", "HH:mm"},
        {"AP h:mm:ss", "AP h:mm"},
        // Quoted text is literal, even an "s" in it.
        {"HH 'Uhr' mm 's'", "HH 'Uhr' mm 's'"},
        {"H 'h' mm 'min' ss 's'", "H 'h' mm 'min' 's'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShortTime::withoutSeconds(QString::fromLatin1(c.format)), QString::fromLatin1(c.expected)) << c.format;
}

TEST(ShortTimeTest, ATimeOfDayInTheUsersLocaleHasNoSeconds)
{
    const QTime time(5, 35, 55);
    EXPECT_EQ(ShortTime::string(time, QLocale::c()), "05:35");
    EXPECT_EQ(ShortTime::string(time, QLocale(QLocale::English, QLocale::UnitedStates)), "5:35 AM");
    EXPECT_EQ(ShortTime::string(time, QLocale(QLocale::German, QLocale::Germany)), "05:35");
    for (const QLocale &locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString shown = ShortTime::string(time, locale);
        // The number is formatted by the same locale, so native digits are matched too. Neither
        // hour 5 nor minute 35 contains 55.
        EXPECT_FALSE(shown.contains(locale.toString(55))) << locale.name().toStdString() << ": " << shown.toStdString();
    }
}
