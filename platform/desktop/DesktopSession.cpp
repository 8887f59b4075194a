/*
 * Probes the environment for a usable display and picks a Qt platform from what it finds. Both
 * public functions rest on the same two probes: X11 is tested by a real connection, Wayland by the
 * presence of its socket file.
 */
#include "platform/desktop/DesktopSession.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>

#include <xcb/xcb.h>

namespace velmora::desktop::DesktopSession {

namespace {

bool hasX11Display()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect reports failure through an error state on the object it returns, and such an
    // object has to be disconnected as well.
    const bool connected = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return connected;
}

bool hasWaylandDisplay()
{
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        return false;
    if (QDir::isAbsolutePath(display))
        return QFileInfo::exists(display);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative name is a socket in the runtime folder: "wayland-0" with /run/user/1000 gives
    // /run/user/1000/wayland-0.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QLatin1Char('/') + display);
}

} // namespace

bool isAvailable()
{
    // QT_QPA_PLATFORM may name several platforms to try in turn ("wayland;xcb").
    const QList<QByteArray> platforms = qgetenv("QT_QPA_PLATFORM").split(';');
    bool named = false;
    for (QByteArray platform : platforms) {
        // Options after a colon are dropped for the test, so "xcb:option" is probed as "xcb".
        platform = platform.split(':').constFirst().trimmed();
        if (platform.isEmpty())
            continue;
        named = true;
        if (platform == "xcb" ? hasX11Display() : platform == "wayland" ? hasWaylandDisplay() : true)
            return true;
    }
    // When platforms were named and none is reachable, the answer is false even if another display
    // exists.
    return !named && (hasWaylandDisplay() || hasX11Display());
}

QByteArray preferredPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !hasWaylandDisplay())
        return {};
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").split(':');
    const bool isGnome = std::any_of(desktops.begin(), desktops.end(),
        [](const QByteArray &desktop) { return desktop.compare("GNOME", Qt::CaseInsensitive) == 0; });
    // Without a reachable X server, asking for "xcb" would keep Qt from starting.
    return isGnome && hasX11Display() ? QByteArrayLiteral("xcb") : QByteArray();
}

} // namespace velmora::desktop::DesktopSession
