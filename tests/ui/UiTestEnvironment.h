#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>
#include <QTemporaryDir>

class QQmlEngine;

namespace velmora::test {

// What a view test or a view snapshot sets up before its first QML engine: a temporary home for
// everything the application would store (its data directory, the config folder with the login
// item and the update settings, the Trash, the cache), so nothing of the real user's is read or
// touched; an optional seed of stored files; English (US) formats; the Fusion style that the
// application uses.
class UiTestEnvironment
{
public:
    // Call before the QApplication exists.
    UiTestEnvironment();

    QString root() const { return m_root.path(); }
    QString dataDirectory() const;

    // Copies the stored files (config.json, stats.json, activity.json) from `folder` into the data
    // directory; VELMORA_UI_SEED names such a folder for a test file that starts from stored state.
    void seed(const QString &folder) const;

    // Imports, the style and the UiTestSupport singleton (import VelmoraTest) for an engine.
    void prepare(QQmlEngine &engine) const;

    // Shows the views in `language` (an entry of Translations::available(); "" keeps English):
    // Velmora's and Qt's catalogues, and the language's formats. Call once the application exists.
    static void useLanguage(const QString &language);
    // Whether Velmora's catalogue for `language` translates any string yet.
    static bool isTranslated(const QString &language);

    // The palettes the views are looked at in: a light and a dark desktop palette of our own, and
    // the palettes of the Adwaita and Adwaita-Dark styles (adwaita-qt6), which desktops without
    // a Qt theme of their own give Qt applications.
    static QPalette lightPalette();
    static QPalette darkPalette();
    // One of those by name: "light", "dark", "adwaita", "adwaita-dark"; none for another name or
    // when the Adwaita styles are not installed.
    static std::optional<QPalette> palette(const QString &name);
    static QStringList paletteNames();

private:
    QTemporaryDir m_root;
};

} // namespace velmora::test
