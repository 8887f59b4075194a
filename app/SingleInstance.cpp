/*
 * Claims a well-known session bus name so that one process serves later starts, and passes a later
 * start's files or reopen request to the process that holds it. claim() registers the object,
 * tries for the name, and calls the owner when the name is taken.
 */
#include "app/SingleInstance.h"

#include "app/ApplicationAdaptor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace velmora {

namespace {

constexpr int kHandOverTimeoutMs = 5000;
const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
    // An adaptor lives as a child of the object it extends: ExportAdaptors finds it there in
    // claim(), and it goes with its parent.
    new ApplicationAdaptor(*this);
}

SingleInstance::~SingleInstance()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
}

SingleInstance::Claim SingleInstance::claim(const QList<QUrl> &files)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::noBus;
    // The object first: a second start that wins the race for the name's owner must find it served.
    if (!m_registered
        && !bus.registerObject(
            objectPath, this, QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAdaptors))
        return Claim::noBus;
    // Set before the name is won, so a repeated claim() does not register the object again and the
    // destructor removes it in either case.
    m_registered = true;

    // Twice: an owner that exits between our attempt and our call leaves the name free again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // DontQueueService makes a taken name fail at once instead of putting this process in line
        // to inherit it later.
        const auto reply = bus.interface()->registerService(
            serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
            return Claim::primary;

        QDBusMessage call;
        if (files.isEmpty()) {
            call = QDBusMessage::createMethodCall(serviceName, objectPath, kApplicationInterface, QStringLiteral("Activate"));
            call << ApplicationAdaptor::launchPlatformData();
        } else {
            // toEncoded() percent-encodes what is not ASCII, so the Latin-1 conversion loses
            // nothing.
            QStringList uris;
            for (const QUrl &file : files)
                uris.append(QString::fromLatin1(file.toEncoded()));
            call = QDBusMessage::createMethodCall(serviceName, objectPath, kApplicationInterface, QStringLiteral("Open"));
            call << uris << ApplicationAdaptor::launchPlatformData();
        }
        const QDBusMessage answer = bus.call(call, QDBus::Block, kHandOverTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage)
            return Claim::activated;
        // An owner that is still there but gave no reply ends the attempt; a free name goes round
        // the loop once more.
        if (bus.interface()->isServiceRegistered(serviceName))
            return Claim::unanswered;
    }
    return Claim::unanswered;
}

void SingleInstance::Activate()
{
    emit activationRequested({});
}

} // namespace velmora
