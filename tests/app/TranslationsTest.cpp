/*
 * Checks how a language is chosen from environment variables and how its catalogues are installed.
 * The choice takes the list of catalogues and a lookup function as arguments, so those tests pass
 * in made-up environments and leave the process's own alone. Installation is tested against a live
 * application object, by looking up a string of Qt's own before and after switching languages.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QMap>

#include <gtest/gtest.h>

using velmora::Translations;

namespace {

// Portuguese and Chinese come only with a country here, so the cases below show when another
// country's catalogue may stand in.
const QStringList shipped {"de", "es", "fr", "it", "ja", "pt_BR", "ru", "zh_CN"};

struct Case
{
    const char *name;
    // A variable missing from the map counts as unset.
    QMap<QString, QString> environment;
    QString expected; // "" = English
};

TEST(TranslationsTest, ChoosesTheLanguageAsGettextReadsTheEnvironment)
{
    // LANGUAGE is read left to right: in "nl_NL:sv:fr_CA:de" the first two have no catalogue, and
    // fr_CA falls back to fr before de is reached. English ends the search although it has no
    // catalogue, whereas zh_TW without one is passed over.
    const Case cases[] = {
        {"nothing set: English", {}, ""},
        {"LANG alone", {{"LANG", "de_DE.UTF-8"}}, "de"},
        {"a country without its own catalogue reads the language's", {{"LANG", "de_AT.UTF-8"}}, "de"},
        {"a modifier is no part of the language", {{"LANG", "fr_FR.UTF-8@euro"}}, "fr"},
        {"LC_MESSAGES wins over LANG", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, "ja"},
        {"LC_ALL wins over both",
            {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LC_ALL", "ru_RU.UTF-8"}}, "ru"},
        {"an empty LC_ALL is unset", {{"LC_ALL", ""}, {"LANG", "es_ES.UTF-8"}}, "es"},
        {"LANGUAGE wins over the locale", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "it"}}, "it"},
        {"the first LANGUAGE entry that matches wins",
            {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "nl_NL:sv:fr_CA:de"}}, "fr"},
        {"English in LANGUAGE is a match", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "en_GB:de"}}, ""},
        {"LANGUAGE is the whole list: no match is English, as gettext has it",
            {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "nl:sv"}}, ""},
        {"empty LANGUAGE entries are skipped", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "::ja"}}, "ja"},
        {"the C locale is English and ignores LANGUAGE", {{"LANG", "C"}, {"LANGUAGE", "de"}}, ""},
        {"POSIX is the C locale", {{"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de"}}, ""},
        {"C.UTF-8 alone is English", {{"LANG", "C.UTF-8"}}, ""},
        {"C.UTF-8 honours LANGUAGE, as glibc does", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, "de"},
        {"Brazilian Portuguese", {{"LANG", "pt_BR.UTF-8"}}, "pt_BR"},
        {"Portuguese of Portugal reads the one Portuguese there is", {{"LANG", "pt_PT.UTF-8"}}, "pt_BR"},
        {"plain pt in LANGUAGE too", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "pt"}}, "pt_BR"},
        {"a BCP 47 spelling in LANGUAGE", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "pt-BR"}}, "pt_BR"},
        {"Simplified Chinese", {{"LANG", "zh_CN.UTF-8"}}, "zh_CN"},
        {"Singapore writes simplified characters", {{"LANG", "zh_SG.UTF-8"}}, "zh_CN"},
        {"plain zh", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh"}}, "zh_CN"},
        {"Taiwan writes traditional characters: English", {{"LANG", "zh_TW.UTF-8"}}, ""},
        {"Hong Kong too", {{"LANG", "zh_HK.UTF-8"}}, ""},
        {"traditional Chinese falls through to the next LANGUAGE entry",
            {{"LANG", "zh_TW.UTF-8"}, {"LANGUAGE", "zh_TW:ja"}}, "ja"},
        {"an unknown language", {{"LANG", "nl_NL.UTF-8"}}, ""},
        {"upper-case language, lower-case country", {{"LANG", "DE_de"}}, "de"},
    };
    for (const Case &c : cases) {
        // For a missing name, value() returns a null string, so the lookup can be asked for any
        // variable.
        const auto environment = [&](const char *name) { return c.environment.value(QString::fromLatin1(name)); };
        EXPECT_EQ(Translations::choose(shipped, environment), c.expected) << c.name;
    }
}

TEST(TranslationsTest, ACatalogueOfTheUsersCountryWinsOverAnotherOfTheLanguage)
{
    // Unlike the shipped list, this one has several catalogues for a language, so the order of
    // preference shows: pt_PT takes plain pt over pt_BR, and zh_HK takes zh_TW because both use
    // traditional characters.
    const QStringList available {"pt", "pt_BR", "zh_CN", "zh_TW"};
    const auto choose = [&](const QString &language) {
        return Translations::choose(available, [&](const char *name) {
            return qstrcmp(name, "LANG") == 0 ? language : QString();
        });
    };
    EXPECT_EQ(choose("pt_PT.UTF-8"), "pt");
    EXPECT_EQ(choose("pt_BR.UTF-8"), "pt_BR");
    EXPECT_EQ(choose("zh_TW.UTF-8"), "zh_TW");
    EXPECT_EQ(choose("zh_HK.UTF-8"), "zh_TW");
    EXPECT_EQ(choose("zh.UTF-8"), "zh_CN");
    EXPECT_EQ(choose("zh_SG.UTF-8"), "zh_CN");
}

// The catalogues built in are those of translations/LINGUAS, and each installs with Qt's own
// (qt6-translations-l10n), so Qt's dialogs speak the language too.
TEST(TranslationsTest, EveryShippedLanguageInstallsWithQtsOwnCatalogue)
{
    // QCoreApplication keeps references to argc and argv, so these must outlive it; being declared
    // first, they are destroyed last.
    int argc = 1;
    char name[] = "translations_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    QStringList expected = QStringLiteral(VELMORA_LANGUAGES).split(u',');
    // List comparison depends on order, so available() has to return its languages sorted.
    expected.sort();
    ASSERT_EQ(Translations::available(), expected);

    // Each call looks the text up anew and so reflects the catalogues installed at that moment.
    // Without a translation, Qt returns the source text "Cancel".
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    for (const QString &language : expected) {
        ASSERT_TRUE(Translations::install(language)) << language.toStdString();
        EXPECT_NE(cancel(), "Cancel") << "Qt's catalogue for " << language.toStdString();
    }
    // The loop only shows that the text is not English, which a catalogue left from an earlier
    // pass could also satisfy. The exact German word proves that a new install takes over from the
    // previous one.
    ASSERT_TRUE(Translations::install("de"));
    EXPECT_EQ(cancel(), "Abbrechen");
    // English takes the catalogues out again, and an unknown language installs nothing.
    EXPECT_TRUE(Translations::install(""));
    EXPECT_EQ(cancel(), "Cancel");
    EXPECT_FALSE(Translations::install("xx"));
    EXPECT_EQ(cancel(), "Cancel");
}

} // namespace
