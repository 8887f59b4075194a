#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

namespace velmora::test {

// A StatusNotifierWatcher of the test's own, with a host registered: what a panel with an SNI
// tray offers on the session bus, through a connection of its own (so calls really travel through
// the bus daemon). Prints every item that registers ("item <service> <path>") and keeps the list.
// Gone from the bus when destroyed, as a panel that exits.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    FakeStatusNotifierWatcher();
    ~FakeStatusNotifierWatcher() override;
    bool isRegistered() const { return m_registered; }
    // The connection the watcher (and a host, for a test that plays one) speaks on.
    QDBusConnection connection() const { return m_connection; }

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // "<service> <path>" of every registration, in order.
    QStringList items() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString &service);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_registered = false;
    QStringList m_items;
};

} // namespace velmora::test
