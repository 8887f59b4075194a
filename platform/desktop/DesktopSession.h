#pragma once

namespace velmora::desktop::DesktopSession {

// Whether a display the application can show itself on is reachable: an X11 display that accepts a
// connection, or a Wayland compositor's socket. A platform chosen explicitly with QT_QPA_PLATFORM
// other than xcb or wayland (offscreen, for tests) counts as one. Call before the QApplication
// exists: without a display Qt cannot start at all.
bool isAvailable();

} // namespace velmora::desktop::DesktopSession
