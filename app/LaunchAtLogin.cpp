#include "app/LaunchAtLogin.h"

#include "platform/desktop/LoginItem.h"

#include <QCoreApplication>

namespace velmora::LaunchAtLogin {

bool set(bool enabled)
{
    const desktop::LoginItem item;
    return enabled ? item.registerApplication(QCoreApplication::applicationFilePath()) : item.unregister();
}

bool isEnabled()
{
    return desktop::LoginItem().isRegistered();
}

bool refresh()
{
    return desktop::LoginItem().refresh(QCoreApplication::applicationFilePath());
}

} // namespace velmora::LaunchAtLogin
