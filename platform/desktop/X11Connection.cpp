/*
 * Wraps Qt's own XCB connection and the requests made on it for atoms, screens, the tray selection
 * and event masks. get() lends the connection, which stays Qt's and must not be closed by callers.
 * Functions that read a reply block until the server answers, and free that reply themselves.
 */
#include "platform/desktop/X11Connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

namespace velmora::desktop::X11Connection {

xcb_connection_t *get()
{
    if (!qGuiApp)
        return nullptr;
    // Null when Qt runs on another platform than X11, Wayland for instance.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    if (!c)
        return XCB_ATOM_NONE;
    // The 0 makes the server create an atom that does not exist yet, so none is returned only on
    // failure. Nothing is cached: each call costs a round trip.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

xcb_window_t defaultRoot(xcb_connection_t *c)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

int screenNumberOf(xcb_connection_t *c, xcb_window_t root)
{
    int number = 0;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem;
         xcb_screen_next(&it), ++number) {
        if (it.data->root == root)
            return number;
    }
    // An unknown root counts as the first screen.
    return 0;
}

QByteArray traySelectionName(int screenNumber)
{
    return "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber);
}

xcb_window_t traySelectionOwner(xcb_connection_t *c, int screenNumber)
{
    const xcb_atom_t selection = atom(c, traySelectionName(screenNumber).constData());
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    // No owner and a failed request look the same to the caller.
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return owner;
}

void selectEvents(xcb_connection_t *c, xcb_window_t window, quint32 mask)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!attributes)
        return; // the window is gone
    // Setting the mask replaces this client's whole selection on the window, and Qt shares the
    // connection. Adding to the current mask keeps the events Qt has already selected.
    const quint32 selected = attributes->your_event_mask | mask;
    std::free(attributes);
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &selected);
    xcb_flush(c);
}

} // namespace velmora::desktop::X11Connection
