/*
 * Decides which tray the icon goes into and builds the matching item. An environment value wins
 * outright; otherwise the session bus is asked for a registered host, and the X11 tray is looked
 * at only when that finds none. No answer is kept, so a later choose() looks afresh.
 */
#include "platform/desktop/TrayItemLoader.h"

#include "platform/desktop/NullTrayItem.h"
#include "platform/desktop/StatusNotifierTrayItem.h"
#include "platform/desktop/XEmbedTrayItem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace velmora::desktop::TrayItemLoader {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

std::optional<Choice> override()
{
    const QString value = qEnvironmentVariable("VELMORA_TRAY").trimmed().toLower();
    if (value == QLatin1String("sni"))
        return Choice::statusNotifier;
    if (value == QLatin1String("xembed"))
        return Choice::xembed;
    if (value == QLatin1String("none"))
        return Choice::none;
    return std::nullopt;
}

bool isStatusNotifierHostPresent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a watcher on the bus there is nobody to ask, and the blocking call below is skipped.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcher))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // Holds up the calling thread for at most 3000 ms; a timeout comes back as an error message
    // and counts as no host.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps its result in a D-Bus variant, hence the two unwrapping steps.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

Choice choose()
{
    // A forced `none` is a value too and ends the search here.
    if (const auto forced = override())
        return *forced;
    if (isStatusNotifierHostPresent())
        return Choice::statusNotifier;
    if (XEmbedTrayItem::isTrayPresent())
        return Choice::xembed;
    return Choice::none;
}

std::unique_ptr<TrayItem> create(Choice choice)
{
    switch (choice) {
    case Choice::statusNotifier:
        return std::make_unique<StatusNotifierTrayItem>();
    case Choice::xembed:
        return std::make_unique<XEmbedTrayItem>();
    case Choice::none:
        break;
    }
    return std::make_unique<NullTrayItem>();
}

QString name(Choice choice)
{
    switch (choice) {
    case Choice::statusNotifier:
        return QStringLiteral("sni");
    case Choice::xembed:
        return QStringLiteral("xembed");
    case Choice::none:
        break;
    }
    return QStringLiteral("none");
}

} // namespace velmora::desktop::TrayItemLoader
