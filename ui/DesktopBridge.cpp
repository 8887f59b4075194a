#include "ui/DesktopBridge.h"

#include "app/AppConstants.h"
#include "app/Clipboard.h"
#include "app/LaunchAtLogin.h"
#include "platform/desktop/Notifications.h"
#include "platform/desktop/Workspace.h"
#include "platform/fs/PathNames.h"

#include <QFontDatabase>

#include <algorithm>

namespace velmora::ui {

DesktopBridge::DesktopBridge(QObject *parent) : QObject(parent) {}

void DesktopBridge::copyFile(const QUrl &fileURL)
{
    // The URL's own bytes (PathNames::localFilePath), so that a name that is no UTF-8 names its file.
    if (fileURL.isLocalFile())
        Clipboard::copyFile(fs::PathNames::localFilePath(fileURL));
}

void DesktopBridge::revealInFileManager(const QUrl &file)
{
    desktop::Workspace::revealURLsInFileManager(QList<QUrl> {file});
}

bool DesktopBridge::openURL(const QUrl &url)
{
    return desktop::Workspace::openURL(url);
}

bool DesktopBridge::isLaunchAtLoginEnabled() const
{
    return LaunchAtLogin::isEnabled();
}

bool DesktopBridge::setLaunchAtLogin(bool enabled)
{
    return LaunchAtLogin::set(enabled);
}

void DesktopBridge::requestNotificationAuthorization()
{
    desktop::Notifications::requestAuthorization();
}

qreal DesktopBridge::smallFontPointSize(qreal bodyPointSize)
{
    // Where the platform theme has no small font of its own, Qt answers with the font database's
    // default, which is no smaller than the body.
    const QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    if (small.pointSizeF() > 0 && small.pointSizeF() < bodyPointSize)
        return small.pointSizeF();
    return std::max(bodyPointSize * 0.85, std::min(8.0, bodyPointSize));
}

QString DesktopBridge::version() const
{
    return AppConstants::version();
}

QString DesktopBridge::build() const
{
    return AppConstants::build();
}

QUrl DesktopBridge::websiteURL() const
{
    return AppConstants::websiteURL();
}

QString DesktopBridge::websiteHost() const
{
    return websiteURL().host();
}

} // namespace velmora::ui

