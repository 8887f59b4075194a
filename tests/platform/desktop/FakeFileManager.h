#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>

namespace velmora::test {

// A file manager of the test's own on org.freedesktop.FileManager1 (own bus connection), recording
// every ShowItems call. Gone from the bus when destroyed.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FakeFileManager();
    ~FakeFileManager() override;

    bool isRegistered() const { return m_registered; }
    // The URI lists of the ShowItems calls, in order.
    const QList<QStringList> &shownItems() const { return m_shownItems; }

public slots:
    void ShowItems(const QStringList &uris, const QString &startup_id);
    void ShowFolders(const QStringList &uris, const QString &startup_id);

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    QList<QStringList> m_shownItems;
};

} // namespace velmora::test
