#include "platform/desktop/StatusNotifierTrayItem.h"

#include "platform/desktop/DBusMenuExporter.h"
#include "platform/desktop/StatusNotifierItemAdaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QPalette>

#include <algorithm>
#include <utility>

namespace velmora::desktop {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

StatusNotifierTrayItem::StatusNotifierTrayItem(QObject *parent)
    : TrayItem(parent)
    , m_bus(QDBusConnection::sessionBus())
    , m_adaptor(new StatusNotifierItemAdaptor(*this))
    , m_menuExporter(new DBusMenuExporter(this))
{
    registerStatusNotifierTypes();
    // A watcher that starts later, or starts again (a panel restart), gets the item anew.
    m_watcherWatcher = new QDBusServiceWatcher(kWatcher, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcherWatcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierTrayItem::registerWithWatcher);
}

StatusNotifierTrayItem::~StatusNotifierTrayItem()
{
    if (!m_isExported)
        return;
    m_bus.unregisterObject(menuPath);
    m_bus.unregisterObject(itemPath);
}

void StatusNotifierTrayItem::setIcon(const QIcon &icon, const QString &themeName)
{
    StatusNotifierPixmaps pixmaps = statusNotifierPixmaps(icon);
    const bool same = themeName == m_iconName && pixmaps.size() == m_pixmaps.size()
        && std::equal(pixmaps.cbegin(), pixmaps.cend(), m_pixmaps.cbegin(),
            [](const StatusNotifierPixmap &a, const StatusNotifierPixmap &b) { return a.bytes == b.bytes; });
    if (same)
        return;
    m_pixmaps = std::move(pixmaps);
    m_iconName = themeName;
    announce(&StatusNotifierItemAdaptor::NewIcon);
}

void StatusNotifierTrayItem::setToolTip(const QString &text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    announce(&StatusNotifierItemAdaptor::NewToolTip);
}

// Once per turn of the event loop: hosts fetch the properties anew for every signal, and one of
// them (GNOME's AppIndicator extension) loses an icon whose loads overlap.
void StatusNotifierTrayItem::announce(void (StatusNotifierItemAdaptor::*signal)())
{
    if (m_pendingSignals.contains(signal))
        return;
    m_pendingSignals.append(signal);
    if (m_pendingSignals.size() > 1)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (const auto signal : std::exchange(m_pendingSignals, {}))
                emit(m_adaptor->*signal)();
        },
        Qt::QueuedConnection);
}

void StatusNotifierTrayItem::setMenu(QMenu *menu)
{
    m_menu = menu;
    m_menuExporter->setMenu(menu);
}

void StatusNotifierTrayItem::show()
{
    m_wantsShown = true;
    if (!m_isExported && m_bus.isConnected()) {
        m_isExported = m_bus.registerObject(itemPath, this, QDBusConnection::ExportAdaptors)
            && m_menuExporter->exportAt(m_bus, menuPath);
    }
    registerWithWatcher();
}

void StatusNotifierTrayItem::registerWithWatcher()
{
    if (!m_wantsShown || !m_isExported)
        return;
    // By its path: the watcher takes the caller's unique name for the service, which lives exactly as
    // long as the application (an item named by a well-known name makes GNOME's AppIndicator
    // extension watch that name, and it then drops the item now and then as it starts).
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
        QStringLiteral("RegisterStatusNotifierItem"));
    call << itemPath;
    m_bus.asyncCall(call);
}

void StatusNotifierTrayItem::hostActivated(QPoint point)
{
    TrayActivation activation;
    // 0,0 is what hosts send when they know no position (a keyboard activation).
    if (!point.isNull())
        activation.anchor = QRect(point, QSize(1, 1));
    activation.activationToken = std::exchange(m_activationToken, QString());
    emit activated(activation);
}

void StatusNotifierTrayItem::hostAskedForMenu(QPoint point)
{
    m_activationToken.clear();
    if (m_menu)
        m_menu->popup(point);
}

void StatusNotifierTrayItem::hostProvidedActivationToken(const QString &token)
{
    m_activationToken = token;
}

QColor StatusNotifierTrayItem::panelTextColor() const
{
    // sway's sessions do not always name their desktop; its IPC socket does.
    QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktop.isEmpty() && !qEnvironmentVariableIsEmpty("SWAYSOCK"))
        desktop = QStringLiteral("sway");
    return panelTextColor(desktop, QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText));
}

QColor StatusNotifierTrayItem::panelTextColor(const QString &currentDesktop, const QColor &paletteText)
{
    const QStringList desktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        for (const char *dark : {"GNOME", "ubuntu", "Unity", "sway"}) {
            if (desktop.compare(QLatin1String(dark), Qt::CaseInsensitive) == 0)
                return QColor(0xf2, 0xf2, 0xf2);
        }
    }
    return paletteText;
}

} // namespace velmora::desktop
