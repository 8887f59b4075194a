/*
 * Plays the desktop's notification service for a test: calls arriving over the session bus become
 * slot calls, which store what was sent and answer with fixed or counted values that the test can
 * predict.
 */
#include "FakeNotificationServer.h"

namespace velmora::test {

namespace {

const QString kConnectionName = QStringLiteral("velmora-test-notification-server");
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FakeNotificationServer::FakeNotificationServer()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
{
    m_registered = m_connection.isConnected()
        && m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kConnectionName);
}

uint FakeNotificationServer::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
    const QString &summary, const QString &body, const QStringList &actions, const QVariantMap &hints,
    int expire_timeout)
{
    // A call with a nonzero replaces_id is appended like the others, so the list holds calls, not
    // the notifications on display.
    m_notifications << Notification {
        app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout};
    // The new length serves as the id: the first call gets 1, the second 2, and 0 is never handed
    // out.
    return uint(m_notifications.size());
}

// Qt sends the return value first and then the reference parameters, so the reply carries name,
// vendor, version and spec_version in that order.
QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &spec_version)
{
    ++m_serverInformationRequests;
    vendor = QStringLiteral("Velmora tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-server");
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("body"), QStringLiteral("sound")};
}

} // namespace velmora::test
