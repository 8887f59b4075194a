#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTranslator>

#include <optional>

namespace velmora {

namespace {

// Where the build puts Velmora's compiled catalogues, velmora_<language>.qm.
const QString catalogueFolder = QStringLiteral(":/i18n");
const QString cataloguePrefix = QStringLiteral("velmora_");

// Chinese in these places is written in traditional characters, elsewhere in simplified ones; a
// reader of one is not given the other.
bool writesTraditionalChinese(const QString &territory)
{
    return territory == u"TW" || territory == u"HK" || territory == u"MO";
}

struct Language
{
    QString language; // "pt"
    QString territory; // "BR", or empty
};

// "pt_BR.UTF-8@modifier" → {pt, BR}. A hyphen is taken for the underscore ("pt-BR"), as some
// users write LANGUAGE by BCP 47's spelling.
Language parse(QString name)
{
    const qsizetype end = name.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (end >= 0)
        name.truncate(end);
    const qsizetype separator = name.indexOf(QRegularExpression(QStringLiteral("[_-]")));
    if (separator < 0)
        return {name.toLower(), {}};
    return {name.left(separator).toLower(), name.mid(separator + 1).toUpper()};
}

// The catalogue in `available` for one entry of the preference list: "" for English, nothing when
// none fits.
std::optional<QString> match(const QString &entry, const QStringList &available)
{
    const Language wanted = parse(entry);
    if (wanted.language.isEmpty())
        return std::nullopt;
    if (wanted.language == u"en")
        return QString();
    if (!wanted.territory.isEmpty()) {
        const QString exact = wanted.language + u'_' + wanted.territory;
        if (available.contains(exact))
            return exact;
    }
    // Chinese readers of one script are not given the other.
    const auto sameScript = [&](const Language &candidate) {
        return wanted.language != u"zh"
            || writesTraditionalChinese(candidate.territory) == writesTraditionalChinese(wanted.territory);
    };
    if (available.contains(wanted.language) && sameScript({wanted.language, {}}))
        return wanted.language;
    // The one catalogue of the language for another country (pt_PT and pt read pt_BR; zh_SG reads
    // zh_CN).
    QStringList sameLanguage;
    for (const QString &name : available) {
        const Language candidate = parse(name);
        if (candidate.language == wanted.language && !candidate.territory.isEmpty() && sameScript(candidate))
            sameLanguage << name;
    }
    if (sameLanguage.size() == 1)
        return sameLanguage.first();
    return std::nullopt;
}

// The catalogues install() put in, removed from the application when they go.
QPointer<QTranslator> ownCatalogue;
QPointer<QTranslator> qtCatalogue;

} // namespace

QStringList Translations::available()
{
    QStringList languages;
    const QStringList files = QDir(catalogueFolder).entryList({cataloguePrefix + QStringLiteral("*.qm")}, QDir::Files,
        QDir::Name);
    for (const QString &file : files)
        languages << file.mid(cataloguePrefix.size()).chopped(3);
    return languages;
}

QString Translations::choose(const QStringList &available, const Environment &environment)
{
    QString locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment(name);
        if (!locale.isEmpty())
            break;
    }
    if (locale.isEmpty() || locale == u"C" || locale == u"POSIX")
        return {};
    const QString languages = environment("LANGUAGE");
    const QStringList preferences
        = languages.isEmpty() ? QStringList {locale} : languages.split(u':', Qt::SkipEmptyParts);
    for (const QString &entry : preferences) {
        if (const std::optional<QString> found = match(entry, available))
            return *found;
    }
    return {};
}

bool Translations::install(const QString &language)
{
    delete ownCatalogue;
    delete qtCatalogue;
    if (language.isEmpty())
        return true;

    auto *own = new QTranslator(QCoreApplication::instance());
    if (!own->load(cataloguePrefix + language, catalogueFolder)) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    ownCatalogue = own;

    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        qtCatalogue = qt;
    } else {
        delete qt;
    }
    return true;
}

QString Translations::installForEnvironment()
{
    const QString language
        = choose(available(), [](const char *name) { return qEnvironmentVariable(name); });
    if (!install(language))
        qWarning("Velmora's catalogue for %s could not be loaded; the texts stay English", qPrintable(language));
    return language;
}

} // namespace velmora
