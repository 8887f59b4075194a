#pragma once

#include <QByteArray>

namespace velmora::desktop::DesktopSession {

// Whether a display the application can show itself on is reachable: an X11 display that accepts a
// connection, or a Wayland compositor's socket. A platform chosen explicitly with QT_QPA_PLATFORM
// other than xcb or wayland (offscreen, for tests) counts as one. Call before the QApplication
// exists: without a display Qt cannot start at all.
bool isAvailable();

// The Qt platform the application should ask for, when the user has not chosen one
// (QT_QPA_PLATFORM): "xcb" on GNOME's Wayland sessions, where mutter lets no Wayland client place
// a window, so the popover could not sit at the tray icon, while it honours the position of an
// XWayland window; empty elsewhere (Qt's own choice). The price is XWayland's: under GNOME's
// experimental fractional scaling its windows are drawn at 1x and scaled.
QByteArray preferredPlatform();

} // namespace velmora::desktop::DesktopSession
