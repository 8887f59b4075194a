/*
 * Reports through changed() that the tray hosts may have changed, whether they use D-Bus or X11.
 * D-Bus signals reach hostsChanged() directly; X11 events arrive through a native event filter,
 * which first updates the tray window being watched. Both restart the same timer, and changed()
 * follows once it has been quiet for the settle time.
 */
#include "platform/desktop/TrayHostWatcher.h"

#include "platform/desktop/X11Connection.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace velmora::desktop {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
// Long enough for a panel that restarts to take its names and selections in one go.
constexpr int kSettleMs = 250;

} // namespace

TrayHostWatcher::TrayHostWatcher(QObject *parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &TrayHostWatcher::changed);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto *watcher = new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayHostWatcher::hostsChanged);
        // From whichever process owns the watcher's name now.
        for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            // The empty service name accepts any sender. SLOT is resolved by name at run time, so
            // the compiler does not notice a renamed hostsChanged().
            bus.connect({}, QStringLiteral("/StatusNotifierWatcher"), kWatcher, QLatin1String(signal), this,
                SLOT(hostsChanged()));
        }
    }

    xcb_connection_t *c = X11Connection::get();
    // The D-Bus part is set up by now, so without X11 it works alone.
    if (!c)
        return;
    m_root = X11Connection::defaultRoot(c);
    m_screenNumber = X11Connection::screenNumberOf(c, m_root);
    m_managerAtom = X11Connection::atom(c, "MANAGER");
    m_selectionAtom = X11Connection::atom(c, X11Connection::traySelectionName(m_screenNumber).constData());
    // The MANAGER message goes to the root window's structure listeners.
    X11Connection::selectEvents(c, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    watchTrayManager();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TrayHostWatcher::~TrayHostWatcher()
{
    if (m_root && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TrayHostWatcher::hostsChanged()
{
    // Starting a running timer restarts it: changes at 0 and 100 ms give one changed() at 350 ms.
    m_settle.start();
}

// The tray's window is watched, so its end is told by its DestroyNotify.
void TrayHostWatcher::watchTrayManager()
{
    xcb_connection_t *c = X11Connection::get();
    m_manager = X11Connection::traySelectionOwner(c, m_screenNumber);
    if (m_manager != XCB_WINDOW_NONE)
        X11Connection::selectEvents(c, m_manager, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
}

bool TrayHostWatcher::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // Drops the bit that marks events sent by another client, which MANAGER messages carry.
    switch (event->response_type & ~0x80) {
    case XCB_CLIENT_MESSAGE: {
        auto *client = reinterpret_cast<xcb_client_message_event_t *>(event);
        // The second data word names the selection that was taken, so managers of other selections
        // are ignored.
        if (client->window == m_root && client->type == m_managerAtom && client->data.data32[1] == m_selectionAtom) {
            watchTrayManager();
            hostsChanged();
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        auto *destroyed = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
        if (m_manager != XCB_WINDOW_NONE && destroyed->window == m_manager) {
            // Forgotten because X may reuse the id; a new tray announces itself with MANAGER.
            m_manager = XCB_WINDOW_NONE;
            hostsChanged();
        }
        break;
    }
    default:
        break;
    }
    // False lets Qt and other filters see the event too.
    return false;
}

} // namespace velmora::desktop
