#include "platform/desktop/PopoverWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <QtMath>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velmora::desktop {

namespace {

// A click on the tray icon that arrives this soon after the popover hid on losing activation is the
// click that took the activation.
constexpr qint64 kDismissGraceMs = 400;

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

} // namespace

PopoverWindow::PopoverWindow(Mode mode)
    : m_mode(mode)
{
    setTitle(QStringLiteral("Velmora"));
    setColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
    if (m_mode == Mode::popover) {
        setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        connect(this, &QWindow::activeChanged, this, [this] {
            if (isActive()) {
                m_hasBeenActive = true;
            } else if (m_hasBeenActive && isVisible()) {
                m_dismissedByDeactivation.start();
                dismiss();
            }
        });
    } else {
        setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    }
}

PopoverWindow::~PopoverWindow()
{
    delete m_content;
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
        place();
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

    // Never over the icon: a popover taller than the room on its side is cut to that room.
    int height = std::min(size.height(), available.height());
    QPoint origin;
    switch (side) {
    case Side::below:
        height = std::clamp(height, 1, std::max(roomBelow, 1));
        origin = {centredX, a.bottom() + 1 + gap};
        break;
    case Side::above:
        height = std::clamp(height, 1, std::max(roomAbove, 1));
        origin = {centredX, a.top() - gap - height};
        break;
    case Side::right:
        origin = {a.right() + 1 + gap, a.top()};
        break;
    case Side::left:
        origin = {a.left() - gap - width, a.top()};
        break;
    }
    origin.setX(std::clamp(origin.x(), available.left(), available.right() + 1 - width));
    origin.setY(std::clamp(origin.y(), available.top(), available.bottom() + 1 - height));
    return QRect(origin, QSize(width, height));
}

void PopoverWindow::place()
{
    const QPoint reference = m_anchor.isValid() ? m_anchor.center() : m_pointer;
    QScreen *target = QGuiApplication::screenAt(reference);
    if (!target)
        target = QGuiApplication::primaryScreen();
    if (!target)
        return;
    if (target != screen())
        setScreen(target);
    const QRect geometry = placement(m_anchor, m_contentSize, target->availableGeometry(), m_pointer);
    resizeTo(geometry.size());
    setPosition(geometry.topLeft());
}

void PopoverWindow::present(const QRect &anchor, bool activate)
{
    if (m_mode == Mode::window) {
        if (visibility() == QWindow::Minimized)
            showNormal();
        else
            show();
        raise();
        requestActivate();
        return;
    }
    if (isVisible()) {
        if (activate) {
            setFlag(Qt::WindowDoesNotAcceptFocus, false);
            raise();
            requestActivate();
        }
        return;
    }
    m_anchor = anchor;
    m_pointer = QCursor::pos();
    m_hasBeenActive = false;
    // Without activation the window neither takes the focus when it maps nor when it is clicked.
    setFlag(Qt::WindowDoesNotAcceptFocus, !activate);
    setProperty("_q_showWithoutActivating", !activate);
    updateSize();
    place();
    markWindowForTray();
    show();
    raise();
    if (activate)
        requestActivate();
}

void PopoverWindow::dismiss()
{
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
    xcb_connection_t *c = x11Connection();
    if (!c)
        return;
    const auto window = xcb_window_t(winId());
    const xcb_atom_t states[] = {
        internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"), internAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, internAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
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
