/*
 * Gives QML access checks, dialogs and standard folders, mostly by forwarding to FolderAccess and
 * ScreenshotFolder. The static hooks, where set, take the place of the dialogs and the file
 * system. Only request() answers later: it keeps the callback in m_callbacks under a ticket until
 * the check's continuation collects it.
 */
#include "ui/FolderAccessBridge.h"

#include "app/FolderAccess.h"
#include "app/ScreenshotFolder.h"

#include <QFuture>

namespace velmora::ui {

FolderAccessBridge::FolderAccessBridge(QObject *parent)
    : QObject(parent)
{ }

void FolderAccessBridge::request(const QString &path, const QJSValue &callback, bool createIfMissing)
{
    if (requestObserver)
        requestObserver(path);
    // The callback belongs to the GUI thread's JavaScript engine and must never be copied or
    // destroyed elsewhere; the continuation, which may be, carries only its number.
    const quint64 ticket = ++m_lastTicket;
    // Stored before the check starts, so the continuation finds it however soon the result comes.
    m_callbacks.insert(ticket, callback);
    FolderAccess::request(path, createIfMissing, fileSystem ? *fileSystem : fs::FileSystem::shared())
        .then(this, [this, ticket](FolderAccess::Access access) {
        // Passing this to then() runs the continuation on this object's thread; take() also drops
        // the entry, so a callback is used once.
        QJSValue callback = m_callbacks.take(ticket);
        // Any result other than readable or missing is reported as Unreadable.
        const Answer answer = access == FolderAccess::Access::readable ? Readable
            : access == FolderAccess::Access::missing                 ? Missing
                                                                      : Unreadable;
        if (callback.isCallable())
            callback.call({int(answer)});
    });
}

QString FolderAccessBridge::chooseFolder()
{
    const auto chosen = folderChooser ? folderChooser() : FolderAccess::chooseFolder();
    return chosen.value_or(QString());
}

QList<QUrl> FolderAccessBridge::chooseImages()
{
    return imageChooser ? imageChooser() : FolderAccess::chooseImages();
}

void FolderAccessBridge::openPrivacySettings(const QString &folderPath)
{
    FolderAccess::openPrivacySettings(folderPath);
}

QVariantMap FolderAccessBridge::screenshotsFolder() const
{
    // Read once, so path, name and source describe the same folder.
    const ScreenshotFolder folder = ScreenshotFolder::current();
    return {{QStringLiteral("path"), folder.path}, {QStringLiteral("name"), folder.name()},
        {QStringLiteral("fromDesktop"), folder.source == ScreenshotFolder::Source::desktopSettings}};
}

QString FolderAccessBridge::desktopPath() const
{
    return FolderAccess::desktopPath();
}

QString FolderAccessBridge::downloadsPath() const
{
    return FolderAccess::downloadsPath();
}

} // namespace velmora::ui
