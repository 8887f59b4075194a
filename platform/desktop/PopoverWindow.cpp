#include "platform/desktop/PopoverWindow.h"

#include "platform/desktop/WindowActivation.h"
#include "platform/desktop/WindowPlacement.h"
#include "platform/desktop/X11Connection.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QScreen>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace velmora::desktop {

namespace {

// A click on the tray icon that arrives this soon after the popover hid on losing activation is the
// click that took the activation.
constexpr qint64 kDismissGraceMs = 400;

} // namespace

PopoverWindow::PopoverWindow(Mode mode)
    : m_mode(mode)
{
    setTitle(QStringLiteral("Velmora"));
    setColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
    applyFlags();
    connect(this, &QWindow::activeChanged, this, [this] {
        if (m_mode != Mode::popover)
            return;
        if (isActive()) {
            m_hasBeenActive = true;
        } else if (m_hasBeenActive && isVisible()) {
            // Only a click outside the application can be the click on the tray icon that took the
            // activation; a window of our own that took it (the settings window) is no such click.
            if (QWindow *focus = QGuiApplication::focusWindow(); !focus || focus == this)
                m_dismissedByDeactivation.start();
            else
                m_dismissedByDeactivation.invalidate();
            dismiss();
        }
    });
    connect(this, &QQuickWindow::frameSwapped, this, &PopoverWindow::frameShown);
}

PopoverWindow::~PopoverWindow()
{
    delete m_content;
}

void PopoverWindow::applyFlags()
{
    if (m_mode == Mode::popover) {
        setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    } else {
        setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    }
}

void PopoverWindow::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    const bool existed = handle() != nullptr;
    hide();
    // A window's kind is fixed when its native window is made: it is made anew.
    destroy();
    m_mode = mode;
    m_awaitsMapping = false;
    m_activatesWhenMapped = false;
    setFlag(Qt::WindowDoesNotAcceptFocus, false);
    setProperty("_q_showWithoutActivating", false);
    applyFlags();
    if (existed)
        create();
    updateSize();
    emit modeChanged();
}

void PopoverWindow::setContent(QQuickItem *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setParentItem(contentItem());
    connect(content, &QQuickItem::implicitWidthChanged, this, &PopoverWindow::updateSize);
    connect(content, &QQuickItem::implicitHeightChanged, this, &PopoverWindow::updateSize);
    updateSize();
}

void PopoverWindow::updateSize()
{
    if (!m_content)
        return;
    QSize size(qCeil(m_content->implicitWidth()), qCeil(m_content->implicitHeight()));
    size = size.expandedTo(QSize(1, 1));
    if (QScreen *target = screen())
        size.setHeight(std::min(size.height(), target->availableGeometry().height()));
    m_contentSize = size;
    if (m_mode == Mode::popover && isVisible()) {
        // A popover that grows keeps its edge at the icon (upwards over a bottom panel).
        const QRect geometry = targetGeometry();
        resizeTo(geometry.size());
        m_placedAt = geometry.topLeft();
        WindowPlacement::forSession().mapped(*this, m_placedAt);
        return;
    }
    resizeTo(size);
}

void PopoverWindow::resizeTo(const QSize &size)
{
    m_content->setSize(size);
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
}

QRect PopoverWindow::placement(
    const QRect &anchor, const QSize &size, const QRect &available, const QPoint &pointer)
{
    const QRect a = anchor.isValid() ? anchor : QRect(pointer, QSize(1, 1));
    const int width = std::min(size.width(), available.width());
    const int roomBelow = available.bottom() + 1 - (a.bottom() + 1 + gap);
    const int roomAbove = a.top() - gap - available.top();
    const int centredX = a.left() + a.width() / 2 - width / 2;
    enum class Side { below, above, right, left } side;
    if (a.bottom() < available.top())
        side = Side::below; // top panel
    else if (a.top() > available.bottom())
        side = Side::above; // bottom panel
    else if (a.right() < available.left())
        side = Side::right; // left panel
    else if (a.left() > available.right())
        side = Side::left; // right panel
    else if (size.height() <= roomBelow || roomBelow >= roomAbove)
        side = Side::below;
    else
        side = Side::above;

    // The gap is kept from the panel's edge where the anchor lies in a panel (outside the
    // available area), else from the anchor. Never over the icon: a popover taller than the room
    // on its side is cut to that room.
    const int below = std::max(a.bottom() + 1, available.top()) + gap;
    const int above = std::min(a.top(), available.bottom() + 1) - gap;
    int height = std::min(size.height(), available.height());
    QPoint origin;
    switch (side) {
    case Side::below:
        height = std::clamp(height, 1, std::max(available.bottom() + 1 - below, 1));
        origin = {centredX, below};
        break;
    case Side::above:
        height = std::clamp(height, 1, std::max(above - available.top(), 1));
        origin = {centredX, above - height};
        break;
    case Side::right:
        origin = {std::max(a.right() + 1, available.left()) + gap, a.top()};
        break;
    case Side::left:
        origin = {std::min(a.left(), available.right() + 1) - gap - width, a.top()};
        break;
    }
    origin.setX(std::clamp(origin.x(), available.left(), available.right() + 1 - width));
    origin.setY(std::clamp(origin.y(), available.top(), available.bottom() + 1 - height));
    return QRect(origin, QSize(width, height));
}

QRect PopoverWindow::targetGeometry()
{
    const QPoint reference = m_anchor.isValid() ? m_anchor.center() : m_pointer;
    QScreen *target = QGuiApplication::screenAt(reference);
    if (!target)
        target = QGuiApplication::primaryScreen();
    if (!target)
        return QRect(position(), m_contentSize);
    if (target != screen())
        setScreen(target);
    const WindowPlacement::Area area = WindowPlacement::forSession().area(*target, m_anchor);
    return placement(area.anchor, m_contentSize, area.available, m_pointer);
}

void PopoverWindow::present(const QRect &anchor, bool activate, const QString &activationToken)
{
    if (m_mode == Mode::window) {
        m_activationToken = activationToken;
        WindowActivation::prepare(*this, activationToken);
        if (visibility() == QWindow::Minimized)
            showNormal();
        else
            show();
        raise();
        if (isExposed()) {
            WindowActivation::activate(*this, std::exchange(m_activationToken, QString()));
        } else {
            m_awaitsMapping = true;
            m_activatesWhenMapped = true;
        }
        return;
    }
    if (isVisible()) {
        if (activate) {
            setFlag(Qt::WindowDoesNotAcceptFocus, false);
            raise();
            WindowActivation::activate(*this, activationToken);
        }
        return;
    }
    m_anchor = anchor;
    m_pointer = QCursor::pos();
    m_activationToken = activate ? activationToken : QString();
    m_hasBeenActive = false;
    // Without activation the window neither takes the focus when it maps nor when it is clicked.
    setFlag(Qt::WindowDoesNotAcceptFocus, !activate);
    setProperty("_q_showWithoutActivating", !activate);
    updateSize();
    const QRect geometry = targetGeometry();
    resizeTo(geometry.size());
    m_placedAt = geometry.topLeft();
    WindowPlacement &placement = WindowPlacement::forSession();
    placement.aboutToShow(*this, m_placedAt);
    markWindowForTray();
    WindowActivation::prepare(*this, m_activationToken);
    m_awaitsMapping = true;
    m_activatesWhenMapped = activate;
    show();
    raise();
    placement.shown(*this, m_placedAt);
}

// The first frame after show(): the compositor maps the window with it.
void PopoverWindow::frameShown()
{
    if (!m_awaitsMapping)
        return;
    m_awaitsMapping = false;
    if (m_mode == Mode::popover)
        WindowPlacement::forSession().mapped(*this, m_placedAt);
    if (std::exchange(m_activatesWhenMapped, false))
        WindowActivation::activate(*this, std::exchange(m_activationToken, QString()));
}

void PopoverWindow::dismiss()
{
    m_awaitsMapping = false;
    m_activatesWhenMapped = false;
    hide();
}

bool PopoverWindow::wasJustDismissed() const
{
    return m_dismissedByDeactivation.isValid() && m_dismissedByDeactivation.elapsed() < kDismissGraceMs;
}

// On X11: no taskbar or pager entry. Window managers clear _NET_WM_STATE when a window is
// withdrawn, so it is set again before every map; Qt adds its own states to these.
void PopoverWindow::markWindowForTray()
{
    xcb_connection_t *c = X11Connection::get();
    if (!c)
        return;
    const auto window = xcb_window_t(winId());
    const xcb_atom_t states[] = {X11Connection::atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
        X11Connection::atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, X11Connection::atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM,
        32, 2, states);
    xcb_flush(c);
}

bool PopoverWindow::event(QEvent *event)
{
    // Closing the window of a desktop without a tray only minimizes it.
    if (m_mode == Mode::window && event->type() == QEvent::Close) {
        event->ignore();
        showMinimized();
        return true;
    }
    return QQuickWindow::event(event);
}

} // namespace velmora::desktop
