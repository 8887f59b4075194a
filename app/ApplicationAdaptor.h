#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace velmora {

class SingleInstance;

// The org.freedesktop.Application interface of the running Velmora, beside its own Activate:
// what desktops and a later start call on it. Activate reopens (the settings window), Open hands
// file URIs to Quick Drop, ActivateAction knows no actions (the desktop entry declares none). The
// platform data's "activation-token" (or "desktop-startup-id") travels along, so the window that
// comes forward may take the focus.
class ApplicationAdaptor : public QDBusAbstractAdaptor, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(SingleInstance &instance);

    // The token in a call's platform data; empty when it carries none.
    static QString activationToken(const QVariantMap &platformData);
    // The platform data a start of Velmora sends along: the activation token its launcher gave it
    // (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID), if any.
    static QVariantMap launchPlatformData();

public slots:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

private:
    SingleInstance &m_instance;
};

} // namespace velmora
