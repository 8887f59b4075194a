/*
 * Passes each call to a short-lived desktop::LaunchAtLogin; set(true) and refresh() add the
 * running executable's path, which needs an existing QCoreApplication.
 */
#include "app/LaunchAtLogin.h"

#include "platform/desktop/LaunchAtLogin.h"

#include <QCoreApplication>

namespace velmora::LaunchAtLogin {

bool set(bool enabled)
{
    const desktop::LaunchAtLogin item;
    return enabled ? item.registerApplication(QCoreApplication::applicationFilePath()) : item.unregister();
}

bool isEnabled()
{
    return desktop::LaunchAtLogin().isRegistered();
}

bool refresh()
{
    return desktop::LaunchAtLogin().refresh(QCoreApplication::applicationFilePath());
}

} // namespace velmora::LaunchAtLogin
