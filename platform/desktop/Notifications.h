#pragma once

#include <QFuture>
#include <QString>
#include <QVariantMap>

namespace velmora::desktop::Notifications {

// The freedesktop notification service on the session bus.
inline constexpr const char *kService = "org.freedesktop.Notifications";
inline constexpr const char *kPath = "/org/freedesktop/Notifications";
inline constexpr const char *kInterface = "org.freedesktop.Notifications";

// One notification shown at once, replacing nothing.
struct Request
{
    QString appName;
    QString appIcon;
    QString summary;
    QString body;
    QVariantMap hints; // e.g. {"suppress-sound": true, "desktop-entry": "app.velmora.Velmora"}
    int expireTimeout = -1; // milliseconds; -1 lets the server decide
};

// Sends org.freedesktop.Notifications.Notify (replaces_id 0, no actions) without waiting: the
// answer, and whether a server exists at all, is not examined. Main thread only.
void post(const Request &request);

// Whether a notification server answers GetServerInformation (which also starts an activatable
// one). This is what being allowed to notify means on Linux: where nobody answers, nothing is shown.
// The future finishes on the main thread; false when there is no session bus.
QFuture<bool> requestAuthorization();

} // namespace velmora::desktop::Notifications
