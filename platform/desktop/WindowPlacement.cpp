/*
 * Picks one way of placing windows for the whole process and works out where the tray icon and its
 * panel lie. makePlacement() tests for a platform other than Wayland, then for sway, then for
 * KWin's shell, and falls back to a placement that moves nothing. area() supplies the anchor and
 * the free area from which a position can be chosen, and that position then goes through
 * aboutToShow(), shown() and mapped(). The geometry is done by trayEnd() and panelAround() on
 * plain rectangles, whose right() and bottom() are the last pixels inside.
 */
#include "platform/desktop/WindowPlacement.h"

#include "platform/desktop/SwayIPC.h"
#include "platform/desktop/WaylandShellExtensions.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <array>
#include <memory>

namespace velmora::desktop {

namespace {

// Panels are thinner than this; a point farther from every edge is no panel's.
constexpr int kPanelReach = 96;

// X11 and XWayland (and Qt's offscreen platform): the window goes where Qt puts it.
class PositionPlacement : public WindowPlacement
{
public:
    bool canPlace() const override { return true; }
    void aboutToShow(QWindow &window, QPoint position) override { window.setPosition(position); }
    void mapped(QWindow &window, QPoint position) override
    {
        // Acts only when the window is somewhere else, either because the window manager put it
        // there while mapping it or because a new position is wanted.
        if (window.position() != position)
            window.setPosition(position);
    }
};

// KWin on Wayland.
class PlasmaShellPlacement : public WindowPlacement
{
public:
    explicit PlasmaShellPlacement(WaylandShellExtensions &extensions)
        : m_extensions(extensions)
    { }

    bool canPlace() const override { return true; }
    // Qt keeps the position it was given, so that it maps the window's coordinates as KWin does.
    void aboutToShow(QWindow &window, QPoint position) override { window.setPosition(position); }
    // The earliest step at which this can work: the plasma surface is made from the wl_surface,
    // which show() brings into being.
    void shown(QWindow &window, QPoint position) override { m_extensions.place(window, position); }
    void mapped(QWindow &window, QPoint position) override
    {
        window.setPosition(position);
        m_extensions.place(window, position);
    }

private:
    WaylandShellExtensions &m_extensions;
};

// sway: the bar's tray end stands for the icon (waybar gives the click relative to the icon), and
// the window moves once sway has mapped it.
class SwayPlacement : public WindowPlacement
{
public:
    bool canPlace() const override { return true; }

    Area area(QScreen &screen, const QRect &) const override
    {
        // The centre of the screen tells sway which output is meant. Without an answer the anchor
        // is null and the whole screen counts as free.
        const std::optional<SwayIPC::OutputArea> output = SwayIPC::outputArea(screen.geometry().center());
        if (!output)
            return {{}, screen.geometry()};
        return {trayEnd(output->output, output->usable, QGuiApplication::layoutDirection()), output->usable};
    }

    void aboutToShow(QWindow &window, QPoint position) override { window.setPosition(position); }

    void mapped(QWindow &window, QPoint position) override
    {
        // sway makes the window's container when it handles the commit that maps it: after that.
        if (WaylandShellExtensions *wayland = WaylandShellExtensions::instance())
            wayland->roundTrip();
        move(&window, position, kMoveAttempts);
    }

private:
    static constexpr int kMoveAttempts = 10;
    static constexpr int kMoveRetryMs = 50;

    // Tries up to ten times, 50 ms apart, so the last attempt comes about 450 ms after the first.
    // It stops as soon as moveWindow() succeeds or the window is hidden or destroyed. The window
    // is also the timer's context object, so a pending attempt is dropped with it.
    static void move(QPointer<QWindow> window, QPoint position, int attempts)
    {
        if (!window || !window->isVisible() || SwayIPC::moveWindow(window->title(), position) || attempts <= 1)
            return;
        QTimer::singleShot(kMoveRetryMs, window, [window, position, attempts] { move(window, position, attempts - 1); });
    }
};

// Other Wayland compositors choose where windows go.
class CompositorPlacement : public WindowPlacement
{
public:
    bool canPlace() const override { return false; }
};

std::unique_ptr<WindowPlacement> makePlacement()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return std::make_unique<PositionPlacement>();
    if (SwayIPC::isAvailable())
        return std::make_unique<SwayPlacement>();
    if (WaylandShellExtensions *extensions = WaylandShellExtensions::instance(); extensions && extensions->canPlace())
        return std::make_unique<PlasmaShellPlacement>(*extensions);
    return std::make_unique<CompositorPlacement>();
}

} // namespace

WindowPlacement &WindowPlacement::forSession()
{
    // The choice is made on the first call and kept, so the application object has to exist by
    // then: the platform name is read from it.
    static const std::unique_ptr<WindowPlacement> placement = makePlacement();
    return *placement;
}

WindowPlacement::Area WindowPlacement::area(QScreen &screen, const QRect &trayAnchor) const
{
    const QRect available = screen.availableGeometry();
    if (!trayAnchor.isValid())
        return {trayEnd(screen.geometry(), available, QGuiApplication::layoutDirection()), available};
    // A single point inside the available area means that area does not leave the panel out, so
    // the panel is estimated from the point. A larger rectangle, or a point outside the available
    // area, serves as the anchor unchanged.
    const bool isPoint = trayAnchor.width() == 1 && trayAnchor.height() == 1;
    if (isPoint && available.contains(trayAnchor.topLeft()))
        return panelAround(trayAnchor.topLeft(), screen.geometry(), available);
    return {trayAnchor, available};
}

QRect WindowPlacement::trayEnd(const QRect &screen, const QRect &available, Qt::LayoutDirection direction)
{
    const int x = direction == Qt::RightToLeft ? screen.left() : screen.right();
    if (available.top() > screen.top())
        return QRect(x, screen.top(), 1, available.top() - screen.top());
    // With a screen of 1920x1080 at the origin and an available height of 1040, available.bottom()
    // is 1039 and screen.bottom() 1079, so the strip starts at y 1040 and is 40 high, at x 1919
    // when the layout runs left to right.
    if (available.bottom() < screen.bottom())
        return QRect(x, available.bottom() + 1, 1, screen.bottom() - available.bottom());
    return {};
}

WindowPlacement::Area WindowPlacement::panelAround(QPoint point, const QRect &screen, const QRect &available)
{
    enum class Edge { top, bottom, left, right };
    const std::array<std::pair<Edge, int>, 4> distances {{
        {Edge::top, point.y() - screen.top()},
        {Edge::bottom, screen.bottom() - point.y()},
        {Edge::left, point.x() - screen.left()},
        {Edge::right, screen.right() - point.x()},
    }};
    // The first of equal distances wins, so a point in a corner counts as top or bottom before
    // left or right.
    const auto nearest = *std::min_element(
        distances.begin(), distances.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    // A negative distance means the point lies outside the screen.
    if (nearest.second < 0 || nearest.second >= kPanelReach)
        return {QRect(point, QSize(1, 1)), available};
    // The point is taken as the panel's middle pixel, with as many pixels beyond it as before it.
    // On a screen 1080 high, a click at y 1064 is 15 from the bottom edge, which gives a thickness
    // of 31: the strip covers y 1049 to 1079 and the rest ends at 1048.
    const int thickness = 2 * nearest.second + 1;
    QRect rest = available;
    switch (nearest.first) {
    case Edge::top:
        // Taking the maximum keeps a limit that already lies further in, so the area only ever
        // shrinks; the other edges do the same.
        rest.setTop(std::max(rest.top(), screen.top() + thickness));
        return {QRect(point.x(), screen.top(), 1, thickness), rest};
    case Edge::bottom:
        rest.setBottom(std::min(rest.bottom(), screen.bottom() - thickness));
        return {QRect(point.x(), screen.bottom() + 1 - thickness, 1, thickness), rest};
    case Edge::left:
        rest.setLeft(std::max(rest.left(), screen.left() + thickness));
        return {QRect(screen.left(), point.y(), thickness, 1), rest};
    case Edge::right:
        rest.setRight(std::min(rest.right(), screen.right() - thickness));
        return {QRect(screen.right() + 1 - thickness, point.y(), thickness, 1), rest};
    }
    return {QRect(point, QSize(1, 1)), available};
}

} // namespace velmora::desktop
