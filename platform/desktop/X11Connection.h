#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

namespace velmora::desktop::X11Connection {

// Qt's own connection to the X server; null when the application does not run on X11 (Wayland,
// offscreen).
xcb_connection_t *get();

// The atom of `name` (interned on first use); XCB_ATOM_NONE without a connection.
xcb_atom_t atom(xcb_connection_t *c, const char *name);

// The root window of the default screen, and the number of the screen whose root `root` is.
xcb_window_t defaultRoot(xcb_connection_t *c);
int screenNumberOf(xcb_connection_t *c, xcb_window_t root);

// "_NET_SYSTEM_TRAY_S<n>": the selection an X11 system tray owns for screen n, and its owner
// (XCB_WINDOW_NONE: no tray manages the screen).
QByteArray traySelectionName(int screenNumber);
xcb_window_t traySelectionOwner(xcb_connection_t *c, int screenNumber);

// Adds `mask` to the events this client selects on `window`, keeping those selected already.
void selectEvents(xcb_connection_t *c, xcb_window_t window, quint32 mask);

} // namespace velmora::desktop::X11Connection
