#pragma once

namespace velmora::desktop::ApplicationActivation {

// Brings the application's visible windows to the front and asks for keyboard focus, the nearest
// Linux desktops come to activating an application "ignoring other applications". Window managers
// may refuse focus stealing; then the windows are only raised. Main thread only; a no-op without a
// QGuiApplication.
void activate();

} // namespace velmora::desktop::ApplicationActivation
