#pragma once

#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "platform/fs/FileSystem.h"

#include <functional>
#include <optional>

namespace velmora::ui {

// FolderAccess for the views: whether a folder may be read, the open dialogs for a folder to watch
// and for images to compress, the standard folders, and the way to the desktop's permissions.
class FolderAccessBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(FolderAccess)
    QML_SINGLETON
    Q_PROPERTY(QString desktopPath READ desktopPath CONSTANT FINAL)
    Q_PROPERTY(QString downloadsPath READ downloadsPath CONSTANT FINAL)

public:
    // What an access check found (FolderAccess::Access).
    enum Answer { Readable, Missing, Unreadable };
    Q_ENUM(Answer)

    // What the dialogs answer; tests replace them (the real dialogs are modal).
    static inline std::function<std::optional<QString>()> folderChooser;
    static inline std::function<QList<QUrl>()> imageChooser;
    // Told of every access check before it starts; tests watch which folders are checked.
    static inline std::function<void(const QString &path)> requestObserver;
    // The file system the checks run on; tests give one that refuses (the real one when null).
    static inline fs::FileSystem *fileSystem = nullptr;

    explicit FolderAccessBridge(QObject *parent = nullptr);

    // Lists the folder off the GUI thread and calls `callback(answer)` back on it with an Answer.
    // The callback runs even when the asking view is gone by then, so it must not assume its item
    // still exists.
    // With `createIfMissing` a missing folder is made first (for a screenshot folder the desktop
    // makes only with its first screenshot).
    Q_INVOKABLE void request(const QString &path, const QJSValue &callback, bool createIfMissing = false);
    // The folder chosen to watch; "" when cancelled.
    Q_INVOKABLE QString chooseFolder();
    // The images chosen to compress, as file URLs; empty when cancelled.
    Q_INVOKABLE QList<QUrl> chooseImages();
    Q_INVOKABLE void openPrivacySettings(const QString &folderPath = {});

    // Where this desktop saves screenshots (ScreenshotFolder), looked up on each call:
    // { path, name (the folder's own name), fromDesktop (the desktop's settings or fixed place say
    // so; the folder may then not exist yet) }.
    Q_INVOKABLE QVariantMap screenshotsFolder() const;

    QString desktopPath() const;
    QString downloadsPath() const;

private:
    // The callbacks of the checks still running, by ticket.
    QHash<quint64, QJSValue> m_callbacks;
    quint64 m_lastTicket = 0;
};

} // namespace velmora::ui
