#include "app/ScreenshotFolder.h"

#include "app/FolderAccess.h"
#include "platform/desktop/SettingsFile.h"
#include "platform/desktop/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <libintl.h>

#include <optional>

namespace velmora {

namespace {

namespace SettingsFile = desktop::SettingsFile;

// A local folder from a settings value: an absolute path or a file URL (percent-encoded, maybe
// with a trailing slash). None for anything else, such as a folder on a remote server.
std::optional<QString> localFolder(const QString &value)
{
    QString path;
    if (value.startsWith(QLatin1Char('/'))) {
        path = value;
    } else {
        const QUrl url(value);
        if (!url.isValid() || !url.isLocalFile())
            return std::nullopt;
        path = url.toLocalFile();
    }
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return QDir::cleanPath(path);
}

QString joined(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// KDE Plasma's Spectacle. Its save location moved between releases: [ImageSave] imageSaveLocation
// (Spectacle 23.08 and later, Plasma 6), [Save] defaultSaveLocation (21.04 to 23.04, so Debian 12's
// 22.12), [General] default-save-location (before that). The newest key present is the one the
// installed Spectacle reads. Without one, Spectacle saves to the Pictures folder, since Plasma 6
// to its "Screenshots" subfolder. None when the folder is not local.
std::optional<QString> spectacleFolder(const ScreenshotFolder::Environment &environment)
{
    static const struct
    {
        const char *group;
        const char *key;
    } locations[] = {
        {"ImageSave", "imageSaveLocation"},
        {"Save", "defaultSaveLocation"},
        {"General", "default-save-location"},
    };
    for (const auto &location : locations) {
        if (auto value =
                SettingsFile::entry(environment.spectacleSettings, QString::fromLatin1(location.group),
                    QString::fromLatin1(location.key), environment.homeFolder))
            return localFolder(*value);
    }
    // Spectacle asks Qt for the Pictures folder, which falls back to ~/Pictures.
    const QString pictures = environment.picturesFolder.isEmpty()
        ? joined(environment.homeFolder, QStringLiteral("Pictures"))
        : environment.picturesFolder;
    if (environment.kdeSessionVersion >= 6)
        return joined(pictures, QStringLiteral("Screenshots"));
    return pictures;
}

// The Pictures folder as GLib reports it to GNOME Shell and XFCE: the home folder when
// user-dirs.dirs names none.
QString glibPicturesFolder(const ScreenshotFolder::Environment &environment)
{
    return environment.picturesFolder.isEmpty() ? environment.homeFolder : environment.picturesFolder;
}

// XFCE's screenshooter: screenshot_dir in its settings file (a file URL, a plain path in old
// releases), by default the Pictures folder. None when the folder is not local.
std::optional<QString> screenshooterFolder(const ScreenshotFolder::Environment &environment)
{
    if (auto value = SettingsFile::entry(
            environment.screenshooterSettings, {}, QStringLiteral("screenshot_dir"), environment.homeFolder))
        return localFolder(*value);
    return glibPicturesFolder(environment);
}

// Where the first desktop of the list that Velmora knows saves its screenshots.
std::optional<QString> desktopSettingsFolder(const ScreenshotFolder::Environment &environment)
{
    for (const QString &desktop : environment.desktops) {
        if (desktop == QLatin1String("KDE"))
            return spectacleFolder(environment);
        // GNOME Shell 42 and later; also what GNOME-based sessions (Ubuntu, Pop) run.
        if (desktop == QLatin1String("GNOME"))
            return joined(glibPicturesFolder(environment), environment.gnomeScreenshotsName);
        if (desktop == QLatin1String("XFCE"))
            return screenshooterFolder(environment);
    }
    return std::nullopt;
}

} // namespace

QString ScreenshotFolder::name() const
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

ScreenshotFolder ScreenshotFolder::find(const Environment &environment)
{
    if (auto folder = desktopSettingsFolder(environment))
        return {*folder, Source::desktopSettings};
    if (!environment.picturesFolder.isEmpty()) {
        const QString screenshots = joined(environment.picturesFolder, QStringLiteral("Screenshots"));
        if (environment.isFolder && environment.isFolder(screenshots))
            return {screenshots, Source::picturesScreenshots};
    }
    const QString desktop = environment.desktopFolder.isEmpty()
        ? joined(environment.homeFolder, QStringLiteral("Desktop"))
        : environment.desktopFolder;
    return {desktop, Source::desktopFolder};
}

ScreenshotFolder::Environment ScreenshotFolder::currentEnvironment()
{
    Environment environment;
    environment.desktops = desktop::Workspace::currentDesktops();
    environment.kdeSessionVersion = qEnvironmentVariableIntValue("KDE_SESSION_VERSION");
    environment.homeFolder = QDir::homePath();
    // Qt reads user-dirs.dirs too; a Pictures folder pointed at the home folder is switched off.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures) != QDir(environment.homeFolder))
        environment.picturesFolder = QDir::cleanPath(pictures);
    environment.desktopFolder = FolderAccess::desktopPath();

    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const bool isKde = environment.desktops.contains(QLatin1String("KDE"));
    const bool isXfce = environment.desktops.contains(QLatin1String("XFCE"));
    if (isKde)
        environment.spectacleSettings = SettingsFile::read(config + QLatin1String("/spectaclerc"));
    if (isXfce)
        environment.screenshooterSettings =
            SettingsFile::read(config + QLatin1String("/xfce4/xfce4-screenshooter"));
    if (environment.desktops.contains(QLatin1String("GNOME"))) {
        // GNOME Shell names the folder in the user's language, from its own translations.
        bind_textdomain_codeset("gnome-shell", "UTF-8");
        const QString translated = QString::fromUtf8(dgettext("gnome-shell", "Screenshots"));
        // A translation that is not a plain folder name is not one to follow.
        if (!translated.isEmpty() && !translated.contains(QLatin1Char('/'))
            && translated != QLatin1String("..") && translated != QLatin1String("."))
            environment.gnomeScreenshotsName = translated;
    }
    environment.isFolder = [](const QString &path) { return QFileInfo(path).isDir(); };
    return environment;
}

} // namespace velmora
