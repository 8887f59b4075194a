#include "app/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace velmora {

namespace {

constexpr int kActivateTimeoutMs = 5000;

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{ }

SingleInstance::~SingleInstance()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
}

SingleInstance::Claim SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::noBus;
    // The object first: a second start that wins the race for the name's owner must find it served.
    if (!m_registered && !bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return Claim::noBus;
    m_registered = true;

    // Twice: an owner that exits between our attempt and our call leaves the name free again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto reply = bus.interface()->registerService(
            serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
            return Claim::primary;

        const QDBusMessage call = QDBusMessage::createMethodCall(
            serviceName, objectPath, QStringLiteral("app.velmora.Velmora"), QStringLiteral("Activate"));
        const QDBusMessage answer = bus.call(call, QDBus::Block, kActivateTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage)
            return Claim::activated;
        if (bus.interface()->isServiceRegistered(serviceName))
            return Claim::unanswered;
    }
    return Claim::unanswered;
}

void SingleInstance::Activate()
{
    emit activationRequested();
}

} // namespace velmora
