/*
 * Plays the panel side of the tray protocol: an item's registration call is turned into a "service
 * path" entry, which is stored, printed and announced by a signal.
 */
#include "FakeStatusNotifierWatcher.h"

#include <QDBusMessage>

#include <cstdio>

namespace velmora::test {

namespace {

const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");

// Qt hands back the existing connection when a name is reused, so the counter gives each watcher
// its own: "velmora-test-sni-watcher-1", then "-2".
QString nextConnectionName()
{
    static int count = 0;
    return QStringLiteral("velmora-test-sni-watcher-%1").arg(++count);
}

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher()
    : m_connectionName(nextConnectionName())
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
    m_registered = m_connection.isConnected()
        && m_connection.registerObject(kPath, this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties)
        && m_connection.registerService(kService);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// The sender comes from the D-Bus call being handled, so the path form needs a call that came over
// the bus.
void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    // An item names either its bus name (then its object is /StatusNotifierItem) or its path.
    const QString sender = message().service();
    // From sender ":1.7", "/Tray" becomes ":1.7 /Tray"; "org.example.App" becomes "org.example.App
    // /StatusNotifierItem".
    const QString entry = service.startsWith(u'/') ? sender + u' ' + service
                                                   : service + QStringLiteral(" /StatusNotifierItem");
    m_items.append(entry);
    std::printf("item %s\n", entry.toUtf8().constData());
    // Output to a pipe is buffered, so without the flush a waiting reader would see the line late.
    std::fflush(stdout);
    emit StatusNotifierItemRegistered(entry);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    emit StatusNotifierHostRegistered();
}

} // namespace velmora::test
