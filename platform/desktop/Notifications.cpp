/*
 * Talks to the session bus's notification server through asynchronous D-Bus calls, so neither
 * function waits for the server's reply. Posting drops the answer, while the authorization query
 * turns it into a future.
 */
#include "platform/desktop/Notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPromise>

#include <memory>

namespace velmora::desktop::Notifications {

namespace {

constexpr int kServerInformationTimeoutMs = 5000;

QDBusMessage methodCall(const char *method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
        QString::fromLatin1(kInterface), QString::fromLatin1(method));
}

} // namespace

void post(const Request &request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = methodCall("Notify");
    // Notify takes its arguments by position and D-Bus type, so the order matters and the zero
    // must stay unsigned to be sent as a uint32.
    call << request.appName << 0u << request.appIcon << request.summary << request.body << QStringList()
         << request.hints << request.expireTimeout;
    // Nobody waits for the reply; QtDBus drops it when it comes.
    bus.asyncCall(call);
}

QFuture<bool> requestAuthorization()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QtFuture::makeReadyFuture(false);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    // The timeout guarantees an end: a server silent for 5000 ms yields an error reply, hence
    // false.
    auto *watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(methodCall("GetServerInformation"), kServerInformationTimeoutMs),
        QCoreApplication::instance());
    // The lambda's copy of the shared pointer keeps the promise alive after this function returns.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [promise](QDBusPendingCallWatcher *call) {
        promise->addResult(!call->isError());
        promise->finish();
        call->deleteLater();
    });
    return answer;
}

} // namespace velmora::desktop::Notifications
