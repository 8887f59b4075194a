#pragma once

namespace velmora::LaunchAtLogin {

// Starts Velmora at login (true) or stops doing so (false) through the user's XDG autostart entry
// ~/.config/autostart/velmora.desktop, which runs this very executable. False when the entry could
// not be written or removed; the caller then shows isEnabled() again.
bool set(bool enabled);

// The autostart entry is present and not switched off (Hidden=true, X-GNOME-Autostart-enabled=false).
bool isEnabled();

// At launch: an enabled entry that starts another file than this executable (Velmora was moved,
// reinstalled elsewhere or started from another build) is written afresh for this one, so the
// next login starts the copy the user runs now. True when the entry was rewritten.
bool refresh();

} // namespace velmora::LaunchAtLogin
