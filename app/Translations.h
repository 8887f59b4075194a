#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

// Velmora in the user's language: the built-in catalogue of Velmora's own strings
// (translations/velmora_<language>.ts, compiled into :/i18n) and Qt's catalogue of its own
// (qtbase_<language>.qm from the system's Qt translations), so Qt's dialogs and context menus
// speak the same language. English is the source language and needs neither.
class Translations
{
public:
    // The value of an environment variable; empty when it is unset.
    using Environment = std::function<QString(const char *name)>;

    // The languages Velmora's strings are translated into, as their catalogues are named ("de",
    // "pt_BR", "zh_CN", ...), sorted. English is not among them: it needs no catalogue.
    static QStringList available();

    // The language the environment asks for, read as gettext reads it: the locale of messages is
    // the first of LC_ALL, LC_MESSAGES and LANG that is set. "C" or "POSIX" (or none) mean English
    // and LANGUAGE is then ignored. Otherwise LANGUAGE, when set, is the list of languages in order
    // of preference ("de_CH:fr:en"), else the locale alone ("de_DE.UTF-8"). The first entry that
    // matches wins: English ("en", "en_GB"), a catalogue of that language and country, else the
    // catalogue of that language (de_AT and de_CH read "de"), else the one catalogue of that
    // language for another country (pt_PT reads "pt_BR"). Chinese counts by script: zh_SG and a
    // plain zh read zh_CN, but Chinese written in traditional characters (zh_TW, zh_HK, zh_MO) is
    // never given the simplified catalogue. Returns an entry of `available`, or "" for English.
    static QString choose(const QStringList &available, const Environment &environment);

    // Installs the catalogues for `language` (an entry of available(); "" for English) into the
    // application, in place of those an earlier call installed. Qt's own catalogue is left out when
    // the system has none for the language. False when Velmora's own catalogue could not be loaded
    // (the strings then stay English).
    static bool install(const QString &language);

    // install(choose(available(), this process's environment)): what main() calls once the
    // application exists. Returns the language chosen ("" for English).
    static QString installForEnvironment();
};

} // namespace velmora
