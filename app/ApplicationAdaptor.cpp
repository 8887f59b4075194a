/*
 * Turns D-Bus calls into signals of the single instance: a call's activation token is pulled from
 * its platform data and emitted, together with the parsed URLs when files are opened. The sending
 * side writes the same two keys the receiving side reads, so both must change together.
 */
#include "app/ApplicationAdaptor.h"

#include "app/SingleInstance.h"


namespace velmora {

namespace {

const QString kActivationToken = QStringLiteral("activation-token");
const QString kStartupId = QStringLiteral("desktop-startup-id");

} // namespace

// The instance is also the QObject parent and deletes the adaptor, so the reference stays valid
// for the adaptor's lifetime.
ApplicationAdaptor::ApplicationAdaptor(SingleInstance &instance)
    : QDBusAbstractAdaptor(&instance)
    , m_instance(instance)
{ }

QString ApplicationAdaptor::activationToken(const QVariantMap &platformData)
{
    const QString token = platformData.value(kActivationToken).toString();
    // A missing key converts to an empty string, so an absent and an empty activation token both
    // fall back to the startup id.
    return token.isEmpty() ? platformData.value(kStartupId).toString() : token;
}

QVariantMap ApplicationAdaptor::launchPlatformData()
{
    QVariantMap data;
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(kActivationToken, token);
    if (const QString id = qEnvironmentVariable("DESKTOP_STARTUP_ID"); !id.isEmpty())
        data.insert(kStartupId, id);
    return data;
}

void ApplicationAdaptor::Activate(const QVariantMap &platformData)
{
    emit m_instance.activationRequested(activationToken(platformData));
}

void ApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &platformData)
{
    // URIs are ASCII: a path's bytes that are no UTF-8 stay percent-encoded, so they name their file.
    QList<QUrl> urls;
    urls.reserve(uris.size());
    // A URI that strict parsing rejects still takes its place in the list, as an invalid QUrl.
    for (const QString &uri : uris)
        urls.append(QUrl::fromEncoded(uri.toUtf8(), QUrl::StrictMode));
    emit m_instance.openRequested(urls, activationToken(platformData));
}

void ApplicationAdaptor::ActivateAction(const QString &actionName, const QVariantList &, const QVariantMap &)
{
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Velmora has no action '%1'").arg(actionName));
}

} // namespace velmora
