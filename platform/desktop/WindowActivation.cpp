/*
 * Uses the token in two steps: prepare() stores it as an X11 window property, and activate() later
 * asks for the focus, by token where the Wayland extension accepts it and through Qt otherwise.
 */
#include "platform/desktop/WindowActivation.h"

#include "platform/desktop/WaylandShellExtensions.h"
#include "platform/desktop/X11Connection.h"

#include <QWindow>

namespace velmora::desktop::WindowActivation {

void prepare(QWindow &window, const QString &token)
{
    xcb_connection_t *c = X11Connection::get();
    if (!c)
        return;
    // winId() creates the native window if there is none yet, so the property can be set before
    // the first show().
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t property = X11Connection::atom(c, "_NET_STARTUP_ID");
    // A window shown again may still carry the token of its last showing, which must not be
    // matched a second time.
    if (token.isEmpty()) {
        xcb_delete_property(c, id, property);
    } else {
        const QByteArray bytes = token.toUtf8();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, property, X11Connection::atom(c, "UTF8_STRING"), 8,
            quint32(bytes.size()), bytes.constData());
    }
    xcb_flush(c);
}

void activate(QWindow &window, const QString &token)
{
    if (WaylandShellExtensions *wayland = WaylandShellExtensions::instance()) {
        if (wayland->activate(window, token))
            return;
    }
    window.requestActivate();
}

} // namespace velmora::desktop::WindowActivation
