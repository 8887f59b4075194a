/*
 * Stands in for the desktop's tray watcher on the session bus: applications register their items,
 * and each is stored, printed and announced by a signal.
 */
#include "FakeStatusNotifierWatcher.h"

#include <QDBusMessage>

#include <cstdio>

namespace velmora::test {

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher()
    : m_connection(QDBusConnection::sessionBus())
{
    // The object goes first, so whoever sees the name appear can already call it.
    m_registered = m_connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                           | QDBusConnection::ExportAllProperties)
        && m_connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    // An item names either its bus name (then its object is /StatusNotifierItem) or its path.
    const QString sender = message().service();
    // A path from sender :1.42 becomes ":1.42 /some/path".
    const QString entry = service.startsWith(u'/') ? sender + u' ' + service
                                                   : service + QStringLiteral(" /StatusNotifierItem");
    m_items.append(entry);
    std::printf("item %s\n", entry.toUtf8().constData());
    // Output to a pipe is buffered; a waiting test needs the line now.
    std::fflush(stdout);
    emit StatusNotifierItemRegistered(entry);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    emit StatusNotifierHostRegistered();
}

} // namespace velmora::test
