#include "platform/desktop/XEmbedTrayItem.h"

#include "platform/desktop/X11Connection.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace velmora::desktop {

namespace {

// XEmbed and system-tray protocol numbers.
constexpr quint32 kSystemTrayRequestDock = 0;
constexpr quint32 kXEmbedEmbeddedNotify = 0;
constexpr quint32 kXEmbedMapped = 1 << 0;
// The size the icon asks the tray for; the tray gives it the size of its own slots.
constexpr int kIconSide = 22;

xcb_connection_t *connection()
{
    return X11Connection::get();
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    return X11Connection::atom(c, name);
}

} // namespace

// The docked window: draws the panel's background and the icon, reports clicks and takes drops.
class XEmbedTrayItem::IconWidget : public QWidget
{
public:
    explicit IconWidget(XEmbedTrayItem &item)
        : m_item(item)
    {
        setAcceptDrops(true);
        setAttribute(Qt::WA_AlwaysShowToolTips);
        setWindowTitle(QStringLiteral("Velmora tray icon"));
        // Trays size an icon from its size hints (the minimum size), then give it their slot's size;
        // Qt writes the hints again whenever it shows the window.
        setMinimumSize(kIconSide, kIconSide);
        resize(kIconSide, kIconSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (!m_item.m_background.isNull())
            painter.drawImage(rect(), m_item.m_background);
        else
            painter.fillRect(rect(), palette().color(QPalette::Window));
        const int side = std::min(width(), height());
        const QPixmap pixmap = m_item.m_icon.pixmap(QSize(side, side), devicePixelRatioF());
        const QSizeF drawn = pixmap.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), pixmap);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_item.m_isEmbedded)
            m_item.grabBackground();
        emit m_item.geometryChanged();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // The click on our own window makes its time the application's user time, which is
            // all a window manager asks before it gives the popover the focus.
            emit m_item.activated({m_item.geometry(), {}});
        } else if (event->button() == Qt::RightButton && m_item.m_menu) {
            m_item.m_menu->popup(event->globalPosition().toPoint());
        }
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (const QList<QUrl> urls = answer(event); !urls.isEmpty())
            emit m_item.filesEntered(urls);
    }

    void dragMoveEvent(QDragMoveEvent *event) override { answer(event); }

    void dropEvent(QDropEvent *event) override
    {
        if (const QList<QUrl> urls = answer(event); !urls.isEmpty())
            emit m_item.filesDropped(urls);
    }

private:
    // The drag's file URLs, answered with the copy operation; without any it is refused (none).
    static QList<QUrl> answer(QDropEvent *event)
    {
        const QList<QUrl> urls = TrayItem::fileURLs(event->mimeData());
        if (urls.isEmpty()) {
            event->ignore();
            return urls;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return urls;
    }

    XEmbedTrayItem &m_item;
};

bool XEmbedTrayItem::isTrayPresent()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    return X11Connection::traySelectionOwner(c, X11Connection::screenNumberOf(c, X11Connection::defaultRoot(c)))
        != XCB_WINDOW_NONE;
}

XEmbedTrayItem::XEmbedTrayItem(QObject *parent)
    : TrayItem(parent)
    , m_widget(std::make_unique<IconWidget>(*this))
    , m_panelTextColor(QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText))
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    m_window = quint32(m_widget->winId());
    m_root = X11Connection::defaultRoot(c);
    m_screenNumber = X11Connection::screenNumberOf(c, m_root);

    // The tray maps the window itself once it has embedded it.
    const quint32 info[2] = {0, kXEmbedMapped};
    const xcb_atom_t xembedInfo = atom(c, "_XEMBED_INFO");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, xembedInfo, xembedInfo, 32, 2, info);

    // A tray that starts (or restarts) announces itself with a MANAGER message on the root window,
    // which only clients that select structure events on the root receive.
    X11Connection::selectEvents(c, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);

    QCoreApplication::instance()->installNativeEventFilter(this);
}

XEmbedTrayItem::~XEmbedTrayItem()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// The icon is drawn here, on the panel's own background and in its text colour, so the theme's
// symbolic icon is of no use.
void XEmbedTrayItem::setIcon(const QIcon &icon, const QString &)
{
    m_icon = icon;
    m_widget->update();
}

void XEmbedTrayItem::setToolTip(const QString &text)
{
    m_widget->setToolTip(text);
}

void XEmbedTrayItem::setAccessibleDescription(const QString &text)
{
    m_widget->setAccessibleName(text);
}

void XEmbedTrayItem::setMenu(QMenu *menu)
{
    m_menu = menu;
}

void XEmbedTrayItem::show()
{
    m_wantsShown = true;
    requestDock();
}

QRect XEmbedTrayItem::geometry() const
{
    xcb_connection_t *c = connection();
    if (!c || !m_isEmbedded)
        return {};
    xcb_translate_coordinates_reply_t *reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, m_window, m_root, 0, 0), nullptr);
    if (!reply)
        return {};
    const qreal ratio = m_widget->devicePixelRatioF();
    const QRect rect(QPoint(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio)), m_widget->size());
    std::free(reply);
    return rect;
}

void XEmbedTrayItem::requestDock()
{
    xcb_connection_t *c = connection();
    if (!c || !m_wantsShown)
        return;
    const xcb_window_t owner = X11Connection::traySelectionOwner(c, m_screenNumber);
    if (owner == XCB_WINDOW_NONE)
        return; // docked once a tray announces itself
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = owner;
    message.type = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = kSystemTrayRequestDock;
    message.data.data32[2] = m_window;
    xcb_send_event(c, 0, owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

bool XEmbedTrayItem::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    xcb_connection_t *c = connection();
    switch (event->response_type & ~0x80) {
    case XCB_CLIENT_MESSAGE: {
        auto *client = reinterpret_cast<xcb_client_message_event_t *>(event);
        if (client->window == m_window && client->type == atom(c, "_XEMBED")
            && client->data.data32[1] == kXEmbedEmbeddedNotify) {
            embedded();
        } else if (client->window == m_root && client->type == atom(c, "MANAGER")
            && client->data.data32[1] == atom(c, X11Connection::traySelectionName(m_screenNumber).constData())) {
            // A tray took over the screen: dock into it.
            requestDock();
        }
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        auto *reparent = reinterpret_cast<xcb_reparent_notify_event_t *>(event);
        // Back on the root window: the tray is gone (it hands its icons back when it exits).
        if (reparent->window == m_window && reparent->parent == m_root)
            withdrawn();
        break;
    }
    default:
        break;
    }
    return false;
}

void XEmbedTrayItem::embedded()
{
    if (m_isEmbedded)
        return;
    m_isEmbedded = true;
    // Now that it sits in the tray, Qt may show (and paint) it; the window is mapped already.
    m_widget->show();
    grabBackground();
    emit geometryChanged();
}

void XEmbedTrayItem::withdrawn()
{
    if (!m_isEmbedded)
        return;
    m_isEmbedded = false;
    // Never left on the desktop as a stray top-level window.
    m_widget->hide();
    emit geometryChanged();
}

// Reads the panel's background under the icon: the window's own background is made the parent's
// (ParentRelative) and read back before anything is painted over it.
void XEmbedTrayItem::grabBackground()
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const quint32 parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
    xcb_change_window_attributes(c, m_window, XCB_CW_BACK_PIXMAP, &parentRelative);
    xcb_clear_area(c, 0, m_window, 0, 0, 0, 0);
    const qreal ratio = m_widget->devicePixelRatioF();
    const quint16 width = quint16(qRound(m_widget->width() * ratio));
    const quint16 height = quint16(qRound(m_widget->height() * ratio));
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, 0, 0, width, height, ~0u), nullptr);
    QImage background;
    if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) >= int(width) * height * 4) {
        background = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
        background.setDevicePixelRatio(ratio);
    }
    std::free(reply);
    m_background = background;

    const QColor color = background.isNull()
        ? QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText)
        : textColorFor(background);
    if (color != m_panelTextColor) {
        m_panelTextColor = color;
        emit panelTextColorChanged();
    }
    m_widget->update();
}

QColor XEmbedTrayItem::textColorFor(const QImage &background)
{
    if (background.isNull())
        return QColor(0x1e, 0x1e, 0x1e);
    // Mean relative luminance over a sparse grid is plenty for a panel's (mostly flat) colour.
    double sum = 0;
    int count = 0;
    const int stepX = std::max(1, background.width() / 8);
    const int stepY = std::max(1, background.height() / 8);
    for (int y = 0; y < background.height(); y += stepY) {
        for (int x = 0; x < background.width(); x += stepX) {
            const QColor pixel = background.pixelColor(x, y);
            sum += 0.2126 * pixel.redF() + 0.7152 * pixel.greenF() + 0.0722 * pixel.blueF();
            ++count;
        }
    }
    const bool isDark = count > 0 && sum / count < 0.5;
    return isDark ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1e, 0x1e, 0x1e);
}

} // namespace velmora::desktop
