#pragma once

#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QString>

class QWindow;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_surface;
struct org_kde_plasma_shell;
struct org_kde_plasma_surface;
struct xdg_activation_v1;

namespace velmora::desktop {

// Two Wayland protocols Qt 6.4 does not speak for a window, bound on Qt's own connection to the
// compositor (on an event queue of their own): KWin's org_kde_plasma_shell, with which a window
// says where it goes and that it wants no taskbar or switcher entry, and xdg_activation_v1, with
// which a window takes the focus with a token the compositor handed out (a tray host's). Other
// compositors offer neither or only the second. Main thread only.
class WaylandShellExtensions
{
public:
    // The compositor's extensions, bound on first use; null when the application does not run on
    // Wayland.
    static WaylandShellExtensions *instance();

    ~WaylandShellExtensions();
    WaylandShellExtensions(const WaylandShellExtensions &) = delete;
    WaylandShellExtensions &operator=(const WaylandShellExtensions &) = delete;

    // Whether the compositor lets a window be placed (org_kde_plasma_shell).
    bool canPlace() const { return m_plasmaShell != nullptr; }
    // Moves `window` (shown, or created) to `position` in global device-independent coordinates and
    // keeps it out of the taskbar and the window switcher; nothing without org_kde_plasma_shell.
    void place(QWindow &window, QPoint position);

    // Whether the compositor activates windows by token (xdg_activation_v1).
    bool canActivate() const { return m_activation != nullptr; }
    // Asks the compositor to activate the shown `window` with `token`; false when it cannot be
    // asked (no protocol, no surface, no token).
    bool activate(QWindow &window, const QString &token);

    // Waits until the compositor has handled every request sent so far on Qt's connection, the
    // latest commit of every window among them.
    void roundTrip();

private:
    explicit WaylandShellExtensions(wl_display *display);
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version);
    static void globalRemoved(void *data, wl_registry *registry, uint32_t name);
    org_kde_plasma_surface *plasmaSurfaceOf(QWindow &window);

    struct PlasmaSurface
    {
        QPointer<QWindow> window;
        wl_surface *surface = nullptr;
        org_kde_plasma_surface *plasmaSurface = nullptr;
    };

    wl_display *m_display = nullptr;
    wl_event_queue *m_queue = nullptr;
    wl_registry *m_registry = nullptr;
    org_kde_plasma_shell *m_plasmaShell = nullptr;
    uint32_t m_plasmaShellVersion = 0;
    xdg_activation_v1 *m_activation = nullptr;
    QHash<QWindow *, PlasmaSurface> m_surfaces;
};

} // namespace velmora::desktop
