#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace velmora::test {

// A notification server of the test's own: owns org.freedesktop.Notifications on the session bus
// through a connection of its own (so calls really travel through the bus daemon) and records every
// Notify call. Gone from the bus when destroyed.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        QString appName;
        uint replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Whether the name and object were registered.
    bool isRegistered() const { return m_registered; }
    const QList<Notification> &notifications() const { return m_notifications; }
    // How often GetServerInformation was asked (what asking for permission to notify does).
    int serverInformationRequests() const { return m_serverInformationRequests; }

public slots:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout);
    QString GetServerInformation(QString &vendor, QString &version, QString &spec_version);
    QStringList GetCapabilities();

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    QList<Notification> m_notifications;
    int m_serverInformationRequests = 0;
};

} // namespace velmora::test
