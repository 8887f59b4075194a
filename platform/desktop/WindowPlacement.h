#pragma once

#include <QPoint>
#include <QRect>

class QScreen;
class QWindow;

namespace velmora::desktop {

// Where the compositor lets a client put a window of its own, and how, for the popover at the tray
// icon. One per session, chosen by what the application runs on:
//   - X11 (XWayland included): the window's position, set before it maps and whenever it moves;
//   - KWin on Wayland: org_kde_plasma_shell's set_position on the window's surface;
//   - sway: its IPC moves the mapped floating window; the bar's tray end stands for the icon,
//     whose place the host never tells;
//   - any other Wayland compositor: it places the window itself.
// Main thread only.
class WindowPlacement
{
public:
    // The placement of this session.
    static WindowPlacement &forSession();

    virtual ~WindowPlacement() = default;

    // Whether windows land where they are put.
    virtual bool canPlace() const = 0;

    // The icon's place and the area a popover may cover on `screen`, for the anchor the tray gave
    // (see TrayActivation: a rectangle, a clicked point, or null). Without an anchor the tray end
    // of the panel the screen's available area leaves out stands for the icon.
    struct Area
    {
        QRect anchor;
        QRect available;
    };
    virtual Area area(QScreen &screen, const QRect &trayAnchor) const;

    // The steps of showing `window` at `position` (global, device-independent): before show(),
    // right after it, and once the compositor has mapped it (its first frame), which is also the
    // step for moving a window that is shown.
    virtual void aboutToShow(QWindow &, QPoint) { }
    virtual void shown(QWindow &, QPoint) { }
    virtual void mapped(QWindow &, QPoint) { }

    // Where a panel lies when the tray gave only the clicked point and the screen's available area
    // does not leave the panel out (Wayland tells clients nothing of panels): along the screen edge
    // nearest to the point, if that edge is within reach of a panel, and as thick as twice the
    // point's distance from it (tray icons sit in the middle of their panel). `Area` with the
    // panel's strip as the anchor and the available area less the strip; `available` unchanged and
    // the point itself as the anchor when no edge is near.
    static Area panelAround(QPoint point, const QRect &screen, const QRect &available);

    // Where the tray is on a panel of `screen` that `available` leaves out: a 1-pixel-wide strip
    // across the panel at its right end (its left end when the layout runs right to left), of the
    // top or bottom panel (the top one where both are); null when no such panel is left out.
    static QRect trayEnd(const QRect &screen, const QRect &available, Qt::LayoutDirection direction);
};

} // namespace velmora::desktop
