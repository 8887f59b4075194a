#pragma once

namespace velmora::LaunchAtLogin {

// Starts Velmora at login (true) or stops doing so (false) through the user's XDG autostart entry
// ~/.config/autostart/velmora.desktop, which runs this very executable. False when the entry could
// not be written or removed; the caller then shows isEnabled() again.
bool set(bool enabled);

// The autostart entry is present and not switched off (Hidden=true, X-GNOME-Autostart-enabled=false).
bool isEnabled();

} // namespace velmora::LaunchAtLogin
