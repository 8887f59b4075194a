#pragma once

#include <QString>

class QWindow;

namespace velmora::desktop::WindowActivation {

// Giving one of our windows the focus when the user asked for it somewhere else (a click on the
// tray icon, drawn by the panel), with the token the tray host handed over for it.
//   Wayland: xdg_activation_v1 activates the mapped window with the token; without one Qt asks
//            with the application's own last input, which compositors may refuse.
//   X11:     the token is a startup id, set as the window's _NET_STARTUP_ID before it maps, which
//            window managers (mutter, KWin) match against the launch they were told of; then the
//            usual _NET_ACTIVE_WINDOW request.
// Main thread only.

// Before `window` maps.
void prepare(QWindow &window, const QString &token);
// Once `window` is mapped (Wayland compositors ignore activation of surfaces not yet on screen).
void activate(QWindow &window, const QString &token);

} // namespace velmora::desktop::WindowActivation
