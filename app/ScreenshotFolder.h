#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

// The folder where this desktop saves screenshots: the one the first-run guide offers to watch with
// the screenshot rule. Linux desktops differ: GNOME Shell always saves to the Pictures folder's
// "Screenshots" subfolder (its name translated into the user's language), KDE Plasma's Spectacle
// and XFCE's screenshooter keep the folder in their settings. Where the desktop says nothing, the
// Pictures folder's "Screenshots" subfolder is used when it exists, else the Desktop. The lookup
// never fails; it only reads.
struct ScreenshotFolder
{
    enum class Source {
        // The desktop's screenshot tool saves here (from its settings or its fixed place). The tool
        // makes the folder with its first screenshot, so it may not exist yet.
        desktopSettings,
        // The Pictures folder's "Screenshots" subfolder, which exists.
        picturesScreenshots,
        // The Desktop: nothing better is known.
        desktopFolder,
    };

    // Everything the lookup depends on, so it can be tried without a real desktop.
    struct Environment
    {
        // XDG_CURRENT_DESKTOP's entries, upper-cased ("GNOME", "KDE", "XFCE", ...).
        QStringList desktops {};
        // KDE_SESSION_VERSION (5 for Plasma 5, 6 for Plasma 6; 0 when unset).
        int kdeSessionVersion = 0;
        QString homeFolder {};
        // The XDG Pictures folder; empty when user-dirs.dirs names none.
        QString picturesFolder {};
        // The XDG Desktop folder (or ~/Desktop).
        QString desktopFolder {};
        // The text of Spectacle's spectaclerc and of xfce4-screenshooter's settings file; empty when
        // missing.
        QString spectacleSettings {};
        QString screenshooterSettings {};
        // What GNOME Shell calls its screenshot folder in the user's language.
        QString gnomeScreenshotsName = QStringLiteral("Screenshots");
        // Whether a folder exists at the path.
        std::function<bool(const QString &)> isFolder {};
    };

    QString path;
    Source source = Source::desktopFolder;

    // The folder's own name, as the guide shows it ("Screenshots", "Pictures", "Desktop", ...).
    QString name() const;
    // Whether the folder may be missing because the desktop's tool has not saved a screenshot yet;
    // the guide then makes it before watching it, as that tool would.
    bool mayBeMissing() const { return source == Source::desktopSettings; }

    static ScreenshotFolder find(const Environment &environment);
    // The environment of this process: its variables, the user's XDG folders, the screenshot tools'
    // settings files in $XDG_CONFIG_HOME, and GNOME Shell's translation of the folder name.
    static Environment currentEnvironment();
    static ScreenshotFolder current() { return find(currentEnvironment()); }

    friend bool operator==(const ScreenshotFolder &, const ScreenshotFolder &) = default;
};

} // namespace velmora
