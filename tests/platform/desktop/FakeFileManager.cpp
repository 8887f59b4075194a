/*
 * Stands in for the desktop's file manager: it claims the bus name, and a ShowItems request sent
 * over the bus arrives as a slot call that stores its URI list.
 */
#include "FakeFileManager.h"

namespace velmora::test {

namespace {

const QString kConnectionName = QStringLiteral("velmora-test-file-manager");
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

FakeFileManager::FakeFileManager()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
{
    // The object goes up before the name, so a caller that sees the name finds an object behind
    // it.
    m_registered = m_connection.isConnected()
        && m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(kService);
}

FakeFileManager::~FakeFileManager()
{
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kConnectionName);
}

void FakeFileManager::ShowItems(const QStringList &uris, const QString &)
{
    m_shownItems << uris;
}

// Answers the call but leaves no record, so shownItems() stays unchanged.
void FakeFileManager::ShowFolders(const QStringList &, const QString &) { }

} // namespace velmora::test
