#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// The small desktop services the views call, as one QML singleton, Desktop: the clipboard, the
// file manager and the browser, the login item, notification permission and the version strings.
class DesktopBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Desktop)
    QML_SINGLETON
    Q_PROPERTY(QString version READ version CONSTANT FINAL)
    Q_PROPERTY(QString build READ build CONSTANT FINAL)
    Q_PROPERTY(QUrl websiteURL READ websiteURL CONSTANT FINAL)
    // The web site's host name, which links to it show.
    Q_PROPERTY(QString websiteHost READ websiteHost CONSTANT FINAL)

public:
    explicit DesktopBridge(QObject *parent = nullptr);

    // Puts the file on the clipboard (its URL and, for an image, its bytes).
    Q_INVOKABLE void copyFile(const QUrl &fileURL);
    // Shows the file selected in the file manager (a file URL: it names any file name exactly).
    Q_INVOKABLE void revealInFileManager(const QUrl &file);
    // Hands the address to the desktop (the default browser for web addresses).
    Q_INVOKABLE bool openURL(const QUrl &url);

    // Whether Velmora starts at login, read from the system each time.
    Q_INVOKABLE bool isLaunchAtLoginEnabled() const;
    // Registers or unregisters the login item; false when the change failed.
    Q_INVOKABLE bool setLaunchAtLogin(bool enabled);

    // Asks for permission to show notifications (whether a notification server answers); the
    // answer is not reported.
    Q_INVOKABLE void requestNotificationAuthorization();

    // The desktop's small font, in points, for a desktop whose default font is `bodyPointSize`:
    // the theme's smallest readable font where the desktop names one below the default, otherwise
    // a step below the default (0.85 of it, and not under 8 points unless the default is).
    Q_INVOKABLE static qreal smallFontPointSize(qreal bodyPointSize);

    QString version() const;
    QString build() const;
    QUrl websiteURL() const;
    QString websiteHost() const;
};

} // namespace velmora::ui
