/*
 * Hands files, addresses and programs over to the desktop session and reads which desktops it
 * names. Paths to reveal become file URLs and then one asynchronous D-Bus call; a missing session
 * bus and an error reply both end in openContainingFolder(), which goes through openURL().
 */
#include "platform/desktop/Workspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace velmora::desktop::Workspace {

namespace {

constexpr int kShowItemsTimeoutMs = 10000;

void openContainingFolder(const QUrl &file)
{
    openURL(file.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash));
}

} // namespace

bool openURL(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

void revealInFileManager(const QStringList &paths)
{
    QList<QUrl> files;
    for (const QString &path : paths)
        files << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    revealURLsInFileManager(files);
}

void revealURLsInFileManager(const QList<QUrl> &files)
{
    if (files.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(files.first());
        return;
    }
    QStringList uris;
    for (const QUrl &file : files)
        uris << QString::fromUtf8(file.toEncoded());
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << uris << QString();
    // The handler below deletes the watcher after the reply; the application as its parent covers
    // an exit before that. Running into the timeout also arrives as an error reply, so the folder
    // opens after ten seconds at the latest.
    auto *watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs), QCoreApplication::instance());
    // Copied because the handler runs after this function has returned and the caller's list may
    // be gone.
    const QUrl first = files.first();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [first](QDBusPendingCallWatcher *reply) {
        if (reply->isError())
            openContainingFolder(first);
        reply->deleteLater();
    });
}

bool launchApplication(const QString &program, const QStringList &arguments)
{
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty())
        return false;
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    // The program outlives this call, so it is kept off the application's own input and output
    // streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

QStringList currentDesktops()
{
    QStringList desktops;
    const QString value = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // "ubuntu:GNOME" gives UBUNTU and GNOME; an unset variable gives an empty list.
    for (const QString &name : value.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << name.trimmed().toUpper();
    return desktops;
}

} // namespace velmora::desktop::Workspace
