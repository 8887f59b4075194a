/*
 * Checks folders on a worker thread and, on the caller's thread, runs the open dialogs, looks up
 * standard folders and opens a settings program. Nothing is kept between calls. Paths are QString
 * at this interface and are converted with PathNames where they pass to or from the file system.
 * Lookups and launches work as chains, where a step that yields nothing leads to the next.
 */
#include "app/FolderAccess.h"

#include "core/ImageFormat.h"
#include "platform/desktop/ApplicationActivation.h"
#include "platform/desktop/OpenPanel.h"
#include "platform/desktop/Workspace.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathNames.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

namespace velmora::FolderAccess {

namespace {

// Falls back to Qt's idea of the home folder when the file system reports none.
QString homePath()
{
    const auto home = fs::FileSystem::shared().homeFolder();
    return home ? fs::PathNames::displayPath(*home) : QDir::homePath();
}

// An extension "png" gives "*.png *.PNG". Only the upper-case form is made here, so the extensions
// must arrive in lower case; a mixed form such as "*.Png" is not listed.
QString patterns(ImageFormat format)
{
    QStringList list;
    for (const std::string_view extension : format.allExtensions()) {
        const QString lower = QString::fromLatin1(extension.data(), qsizetype(extension.size()));
        list << QStringLiteral("*.") + lower << QStringLiteral("*.") + lower.toUpper();
    }
    return list.join(QLatin1Char(' '));
}

} // namespace

QFuture<Access> request(const QString &path, bool createIfMissing, fs::FileSystem &fileSystem)
{
    const std::string native = fs::PathNames::nativePath(path);
    // The worker gets its own copy of the path but only a reference to the file system.
    return QtConcurrent::run([native, createIfMissing, &fileSystem] {
        // Making a folder that exists is a no-op; whether it worked, the listing tells.
        if (createIfMissing)
            (void)fileSystem.createFolder(native);
        const auto listing = fileSystem.listFolder(native);
        if (listing)
            return Access::readable;
        const std::error_code error = listing.error();
        // A folder that could not be created ends up here too, as missing. Other errors, such as a
        // denied permission or a failed read, count as unreadable.
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
            return Access::missing;
        return Access::unreadable;
    });
}

std::optional<QString> chooseFolder()
{
    desktop::ApplicationActivation::activate();
    return desktop::OpenPanel::chooseFolder(
        QStringLiteral("Choose a folder for Velmora to watch"), QStringLiteral("Watch Folder"));
}

QList<QUrl> chooseImages()
{
    desktop::ApplicationActivation::activate();
    return desktop::OpenPanel::chooseFiles(
        QStringLiteral("Choose images to compress"), QStringLiteral("Compress"), imageNameFilters());
}

QStringList imageNameFilters()
{
    QStringList all;
    QStringList filters;
    for (const ImageFormat format : ImageFormat::allCases()) {
        const QString name =
            QString::fromLatin1(format.displayName().data(), qsizetype(format.displayName().size()));
        const QString list = patterns(format);
        all << list;
        filters << QStringLiteral("%1 images (%2)").arg(name, list);
    }
    // Built after the loop, once `all` holds the patterns of each format, and put in front to be
    // the first filter.
    filters.prepend(QStringLiteral("Images (%1)").arg(all.join(QLatin1Char(' '))));
    return filters;
}

QString desktopPath()
{
    if (auto folder = fs::FileSystem::shared().desktopFolder())
        return fs::PathNames::displayPath(*folder);
    return homePath() + QLatin1String("/Desktop");
}

QString downloadsPath()
{
    if (auto folder = fs::FileSystem::shared().downloadsFolder())
        return fs::PathNames::displayPath(*folder);
    return homePath() + QLatin1String("/Downloads");
}

void openPrivacySettings(const QString &folderPath)
{
    const QStringList desktops = desktop::Workspace::currentDesktops();
    // The launch is tried only on a matching desktop, and a failed one falls through to the next
    // choice.
    if (desktops.contains(QLatin1String("GNOME"))
        && desktop::Workspace::launchApplication(
            QStringLiteral("gnome-control-center"), {QStringLiteral("applications")}))
        return;
    // Current Plasma calls it systemsettings, older Plasma 5 systemsettings5.
    if (desktops.contains(QLatin1String("KDE"))
        && (desktop::Workspace::launchApplication(QStringLiteral("systemsettings"))
            || desktop::Workspace::launchApplication(QStringLiteral("systemsettings5"))))
        return;
    // Cleaning turns "/data/shots/" into "/data/shots", so the path ends in the folder's own name.
    if (!folderPath.isEmpty())
        desktop::Workspace::revealInFileManager({QDir::cleanPath(folderPath)});
    else
        desktop::Workspace::openURL(QUrl::fromLocalFile(homePath()));
}

} // namespace velmora::FolderAccess
