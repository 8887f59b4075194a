/*
 * Sends everything the application would store to one temporary root, through environment
 * variables and process-wide defaults, and then fits engines, language and palettes to the test
 * run. The constructor has to run before QApplication, which reads the platform name while it is
 * built; useLanguage comes after it. Seeded files land in the same data folder that
 * dataDirectory() names and VELMORA_DATA_DIR points to. Engines are given one shared
 * UiTestSupport, which works under the same root.
 */
#include "ui/UiTestEnvironment.h"

#include "app/Translations.h"
#include "ui/Registration.h"
#include "ui/UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

#include <memory>

namespace velmora::test {

UiTestEnvironment::UiTestEnvironment()
{
    const QString base = m_root.path();
    // The folders come first: QFile::copy in seed() does not create a missing folder, and the
    // runtime folder must exist before its permissions are set.
    for (const char *folder : {"data", "config", "share", "cache", "home", "runtime"})
        QDir(base).mkpath(QString::fromLatin1(folder));
    qputenv("VELMORA_DATA_DIR", QFile::encodeName(dataDirectory()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/cache")));
    qputenv("HOME", QFile::encodeName(base + QStringLiteral("/home")));
    // The XDG rules want the runtime folder open to its owner alone (mode 0700).
    QFile::setPermissions(base + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("/runtime")));
    // With no display server and no GPU needed, the views draw the same way on a build machine as
    // on a desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Qt Quick Controls takes its style once, so this has to precede the first QML that imports
    // the controls.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    const QByteArray seedFolder = qgetenv("VELMORA_UI_SEED");
    if (!seedFolder.isEmpty())
        seed(QFile::decodeName(seedFolder));
}

QString UiTestEnvironment::dataDirectory() const
{
    return m_root.path() + QStringLiteral("/data");
}

void UiTestEnvironment::seed(const QString &folder) const
{
    const QDir source(folder);
    // Only *.json files directly in the folder count. QFile::copy does not overwrite, so a file
    // already in the data folder keeps its content.
    for (const QString &name : source.entryList({QStringLiteral("*.json")}, QDir::Files))
        QFile::copy(source.filePath(name), dataDirectory() + QLatin1Char('/') + name);
}

void UiTestEnvironment::prepare(QQmlEngine &engine) const
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Built on the first call and kept for later engines. As a static it outlives the
    // QApplication, so what it creates for the application's lifetime is parented to the
    // application instead.
    static UiTestSupport support(m_root.path());
    qmlRegisterSingletonInstance("VelmoraTest", 1, 0, "UiTestSupport", &support);
    // The views' update controller reads a local feed (UiTestSupport.offerUpdate), never the real one.
    ui::UpdateControllerForeign::instance = support.updateController();
}

void UiTestEnvironment::useLanguage(const QString &language)
{
    if (language.isEmpty())
        return;
    // Stopping the process here keeps a mistyped language from passing as a run of the English
    // views.
    if (!Translations::install(language))
        qFatal("There is no catalogue for the language %s", qPrintable(language));
    QLocale::setDefault(QLocale(language));
}

bool UiTestEnvironment::isTranslated(const QString &language)
{
    // A throwaway translator, never installed. load() fails for a missing catalogue, and isEmpty()
    // catches one that loads but holds no translation.
    QTranslator catalogue;
    return catalogue.load(QStringLiteral(":/i18n/velmora_") + language) && !catalogue.isEmpty();
}

QPalette UiTestEnvironment::lightPalette()
{
    // setColor without a colour group sets active, inactive and disabled alike, so disabled
    // controls get these same colours.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::WindowText, QColor(0x23, 0x23, 0x23));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
    palette.setColor(QPalette::Text, QColor(0x23, 0x23, 0x23));
    palette.setColor(QPalette::Button, QColor(0xf4, 0xf4, 0xf4));
    palette.setColor(QPalette::ButtonText, QColor(0x23, 0x23, 0x23));
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Alpha 0x80 is about half: over the white Base, 0x23 (35) shows as a grey of about 145.
    palette.setColor(QPalette::PlaceholderText, QColor(0x23, 0x23, 0x23, 0x80));
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    return palette;
}

QPalette UiTestEnvironment::darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x22));
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x2a));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3f));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0xee, 0xee, 0xee, 0x80));
    // The bevel shades keep their order around Button (0x3a): Light 0x4a and Midlight 0x40 above
    // it, Mid 0x30 and Dark 0x18 below.
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x45));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x34));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1b));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3f));
    palette.setColor(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
    return palette;
}

std::optional<QPalette> UiTestEnvironment::palette(const QString &name)
{
    if (name == QLatin1String("light"))
        return lightPalette();
    if (name == QLatin1String("dark"))
        return darkPalette();
    const QString style = name == QLatin1String("adwaita") ? QStringLiteral("Adwaita")
        : name == QLatin1String("adwaita-dark")            ? QStringLiteral("Adwaita-Dark")
                                                           : QString();
    if (style.isEmpty())
        return std::nullopt;
    // create() returns null when no installed style has this name. The palette is returned by
    // value, so it stays valid once the style is deleted.
    const std::unique_ptr<QStyle> adwaita(QStyleFactory::create(style));
    if (!adwaita)
        return std::nullopt;
    return adwaita->standardPalette();
}

QStringList UiTestEnvironment::paletteNames()
{
    // Keep in step with the names palette() accepts. The Adwaita names are listed even where
    // palette() finds no such style.
    return {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("adwaita"), QStringLiteral("adwaita-dark")};
}

} // namespace velmora::test
