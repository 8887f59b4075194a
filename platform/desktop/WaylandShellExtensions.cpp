/*
 * Binds both protocols through a registry on a private event queue and sends their requests for
 * surfaces that Qt created. The first call to instance() makes the single object, and its
 * constructor waits for the compositor's list of globals, so canPlace() and canActivate() give
 * their final answer from then on. place() goes through plasmaSurfaceOf(), which keeps one plasma
 * surface per window and replaces it when the window's wl_surface changes; activate() needs only
 * the wl_surface.
 */
#include "platform/desktop/WaylandShellExtensions.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include "plasma-shell-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"

#include <algorithm>
#include <cstring>

namespace velmora::desktop {

namespace {

// The oldest org_kde_plasma_shell version with set_skip_switcher.
constexpr uint32_t kSkipSwitcherSince = 5;

QPlatformNativeInterface *nativeInterface()
{
    return qGuiApp ? QGuiApplication::platformNativeInterface() : nullptr;
}

wl_surface *surfaceOf(QWindow &window)
{
    QPlatformNativeInterface *native = nativeInterface();
    // The platform window exists only once Qt has created it, so a window that was never shown or
    // created has no surface to look up.
    if (!native || !window.handle())
        return nullptr;
    return static_cast<wl_surface *>(native->nativeResourceForWindow("surface", &window));
}

} // namespace

WaylandShellExtensions *WaylandShellExtensions::instance()
{
    // Made on first use, and gone with the application, before Qt closes its connection.
    static WaylandShellExtensions *extensions = nullptr;
    static bool isMade = false;
    if (isMade || !qGuiApp)
        return extensions;
    // Set before the checks below, so a failed attempt is final and later calls return null at
    // once. Without an application object the flag stays unset and a later call tries again.
    isMade = true;
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    QPlatformNativeInterface *native = nativeInterface();
    auto *display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display)
        return nullptr;
    extensions = new WaylandShellExtensions(display);
    // isMade stays true after this deletion, so a call during shutdown gets null and does not bind
    // a second time.
    qAddPostRoutine([] {
        delete extensions;
        extensions = nullptr;
    });
    return extensions;
}

WaylandShellExtensions::WaylandShellExtensions(wl_display *display)
    : m_display(display)
    , m_queue(wl_display_create_queue(display))
{
    // The registry on our own queue, so that Qt's event dispatching never sees its events.
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    // A new proxy inherits the queue of the one it is made from. Setting the queue on a wrapper
    // leaves Qt's wl_display alone, and the registry is on our queue from its first event.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), m_queue);
    m_registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    // Static because libwayland keeps the pointer to the listener and does not copy it.
    static const wl_registry_listener listener {&WaylandShellExtensions::global, &WaylandShellExtensions::globalRemoved};
    wl_registry_add_listener(m_registry, &listener, this);
    // global() runs inside this blocking call, once for each global announced, so both members are
    // bound or known to be absent when the constructor returns.
    wl_display_roundtrip_queue(m_display, m_queue);
}

WaylandShellExtensions::~WaylandShellExtensions()
{
    // Everything bound through the registry shares its queue, so these proxies and the registry
    // have to be destroyed before the queue itself.
    for (const PlasmaSurface &entry : std::as_const(m_surfaces))
        org_kde_plasma_surface_destroy(entry.plasmaSurface);
    if (m_plasmaShell)
        org_kde_plasma_shell_destroy(m_plasmaShell);
    if (m_activation)
        xdg_activation_v1_destroy(m_activation);
    wl_registry_destroy(m_registry);
    wl_display_flush(m_display);
    wl_event_queue_destroy(m_queue);
}

void WaylandShellExtensions::global(
    void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *self = static_cast<WaylandShellExtensions *>(data);
    if (std::strcmp(interface, org_kde_plasma_shell_interface.name) == 0 && !self->m_plasmaShell) {
        // Binds the lower of the version offered and the version the generated protocol code
        // knows. An offer of 4 is bound as at most 4, and plasmaSurfaceOf() then leaves out the
        // switcher request.
        self->m_plasmaShellVersion = std::min<uint32_t>(version, uint32_t(org_kde_plasma_shell_interface.version));
        self->m_plasmaShell = static_cast<org_kde_plasma_shell *>(
            wl_registry_bind(registry, name, &org_kde_plasma_shell_interface, self->m_plasmaShellVersion));
    } else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !self->m_activation) {
        self->m_activation
            = static_cast<xdg_activation_v1 *>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}

void WaylandShellExtensions::globalRemoved(void *, wl_registry *, uint32_t)
{
    // Neither global goes away while the compositor runs.
}

// A window's wl_surface lives from one show() to the next hide(), so its plasma surface is made
// anew whenever the window has a new one.
org_kde_plasma_surface *WaylandShellExtensions::plasmaSurfaceOf(QWindow &window)
{
    wl_surface *surface = surfaceOf(window);
    if (!surface)
        return nullptr;
    // Entries of windows that are gone go first.
    for (auto it = m_surfaces.begin(); it != m_surfaces.end();) {
        // The hash key is a bare address that a later window may get again. The QPointer turns
        // null with the old window, so its entry cannot be taken for the new one's.
        if (it->window.isNull()) {
            org_kde_plasma_surface_destroy(it->plasmaSurface);
            it = m_surfaces.erase(it);
        } else {
            ++it;
        }
    }
    // A window seen for the first time gets an empty entry here, which passes both tests below and
    // is then filled.
    PlasmaSurface &entry = m_surfaces[&window];
    if (entry.surface == surface && entry.plasmaSurface)
        return entry.plasmaSurface;
    if (entry.plasmaSurface)
        org_kde_plasma_surface_destroy(entry.plasmaSurface);
    entry.window = &window;
    entry.surface = surface;
    entry.plasmaSurface = org_kde_plasma_shell_get_surface(m_plasmaShell, surface);
    org_kde_plasma_surface_set_skip_taskbar(entry.plasmaSurface, 1);
    // Sending a request newer than the bound version is a protocol error, which would end the
    // connection Qt's windows use too.
    if (m_plasmaShellVersion >= kSkipSwitcherSince)
        org_kde_plasma_surface_set_skip_switcher(entry.plasmaSurface, 1);
    return entry.plasmaSurface;
}

void WaylandShellExtensions::place(QWindow &window, QPoint position)
{
    if (!m_plasmaShell)
        return;
    if (org_kde_plasma_surface *plasmaSurface = plasmaSurfaceOf(window)) {
        org_kde_plasma_surface_set_position(plasmaSurface, position.x(), position.y());
        // Sends the request now instead of whenever Qt next flushes the connection.
        wl_display_flush(m_display);
    }
}

void WaylandShellExtensions::roundTrip()
{
    // The compositor handles a connection's requests in order, so its answer to this last one
    // means the earlier ones are done. Only our own queue is dispatched meanwhile; events for Qt's
    // queues wait for Qt.
    wl_display_roundtrip_queue(m_display, m_queue);
}

bool WaylandShellExtensions::activate(QWindow &window, const QString &token)
{
    wl_surface *surface = surfaceOf(window);
    if (!m_activation || !surface || token.isEmpty())
        return false;
    xdg_activation_v1_activate(m_activation, token.toUtf8().constData(), surface);
    wl_display_flush(m_display);
    // The protocol sends no reply to this request, so true means it was sent, not that the window
    // got the focus.
    return true;
}

} // namespace velmora::desktop
