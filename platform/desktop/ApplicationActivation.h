#pragma once

#include <QString>

namespace velmora::desktop::ApplicationActivation {

// Brings the application's visible windows to the front and asks for keyboard focus, the nearest
// Linux desktops come to activating an application "ignoring other applications". Window managers
// may refuse focus stealing; then the windows are only raised. Main thread only; a no-op without a
// QGuiApplication.
void activate();

// Hands the activation token another start of Velmora brought (its launcher's) to the next window
// that asks for the focus, so that the compositor lets it have it: on Wayland Qt takes such a
// token from XDG_ACTIVATION_TOKEN when a window asks. An empty token, or X11, does nothing.
void offerToken(const QString &token);

} // namespace velmora::desktop::ApplicationActivation
