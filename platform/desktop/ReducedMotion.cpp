/*
 * Works out whether motion should be reduced from one desktop setting, chosen once in the
 * constructor as a group and key. The constructor subscribes to portal changes and sends Read; its
 * reply and later signals both go through apply(), which picks the parser for the desktop and
 * hands a usable result to setReduced(). When the bus or the reply fails, the KDE configuration
 * file takes the portal's place. Listeners hear only of real changes, because setReduced() drops
 * repeats.
 */
#include "platform/desktop/ReducedMotion.h"

#include "platform/desktop/SettingsFile.h"
#include "platform/desktop/Workspace.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QStandardPaths>

namespace velmora::desktop {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Plasma's portal offers each kdeglobals group as a namespace of its own.
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeKey = QStringLiteral("AnimationDurationFactor");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeKey = QStringLiteral("enable-animations");

// Read, the call every portal version offers, answers with the value in a variant inside another
// variant; unwrap every layer.
QVariant unwrapped(QVariant value)
{
    // For a double 0 inside two variants the loop runs twice and leaves the plain double; a bare
    // value passes through untouched.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

ReducedMotion &ReducedMotion::shared()
{
    // The application deletes the instance as its child; QPointer then becomes null instead of
    // dangling.
    static QPointer<ReducedMotion> instance;
    if (!instance)
        instance = new ReducedMotion(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *instance;
}

ReducedMotion::ReducedMotion(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    m_isKde = Workspace::currentDesktops().contains(QLatin1String("KDE"));
    m_group = m_isKde ? kdeGroup : gnomeGroup;
    m_key = m_isKde ? kdeKey : gnomeKey;

    // Used at once when there is no bus, or later from the reply handler, which keeps its own
    // copy. A missing or unreadable entry leaves the current state alone.
    auto readKdeGlobals = [this] {
        if (!m_isKde)
            return;
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (auto reduced = fromKdeGlobals(SettingsFile::read(config + QLatin1String("/kdeglobals"))))
            setReduced(*reduced);
    };
    // This path finishes inside the constructor, before anyone can connect to reducedChanged, so
    // its result is visible only through isReduced().
    if (!m_connection.isConnected()) {
        readKdeGlobals();
        return;
    }
    // Matched by path: a match on the portal's well-known name would need its owner looked up first.
    // The sender is checked against the portal that answered Read.
    m_connection.connect({}, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
        QStringLiteral("ssv"), this, SLOT(settingChanged(QDBusMessage)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << m_group << m_key;
    // As a child of this object the watcher dies with it, so the handler cannot run on a destroyed
    // instance.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, readKdeGlobals](QDBusPendingCallWatcher *answer) {
            answer->deleteLater();
            const QDBusMessage reply = answer->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                // A reply carries its sender's unique bus name, the same form signals carry, which
                // lets settingChanged() compare the two directly.
                m_portal = reply.service();
                apply(reply.arguments().constFirst());
            } else {
                readKdeGlobals(); // no portal, or one that does not know the setting
            }
        });
}

std::optional<bool> ReducedMotion::fromKdeAnimationFactor(const QVariant &factor)
{
    const QVariant value = unwrapped(factor);
    // The type is checked before converting because QVariant would also turn a bool into a number:
    // false would become 0 and pass for "instant".
    if (value.metaType() != QMetaType::fromType<QString>()
        && value.metaType() != QMetaType::fromType<double>()
        && value.metaType() != QMetaType::fromType<int>())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // The text "0" gives true and "0.5" gives false; text that is no number has already returned
    // none.
    return number <= 0; // the slider's "instant" end
}

std::optional<bool> ReducedMotion::fromGnomeAnimations(const QVariant &enableAnimations)
{
    const QVariant value = unwrapped(enableAnimations);
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    // Inverted, since the setting says whether animations are enabled: false means reduced.
    return !value.toBool();
}

std::optional<bool> ReducedMotion::fromKdeGlobals(const QString &text)
{
    const auto factor = SettingsFile::entry(text, QStringLiteral("KDE"), kdeKey);
    if (!factor)
        return std::nullopt;
    return fromKdeAnimationFactor(*factor);
}

void ReducedMotion::settingChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // Until Read has been answered m_portal is empty and signals are ignored. The size check must
    // precede the indexing below.
    if (m_portal.isEmpty() || message.service() != m_portal || arguments.size() != 3)
        return;
    if (arguments[0].toString() == m_group && arguments[1].toString() == m_key)
        apply(arguments[2]);
}

void ReducedMotion::apply(const QVariant &value)
{
    // A value the parser rejects keeps the last known state rather than resetting it to false.
    if (auto reduced = m_isKde ? fromKdeAnimationFactor(value) : fromGnomeAnimations(value))
        setReduced(*reduced);
}

void ReducedMotion::setReduced(bool reduced)
{
    if (reduced == m_reduced)
        return;
    // Stored before the signal, so a slot calling isReduced() sees the new value.
    m_reduced = reduced;
    emit reducedChanged();
}

} // namespace velmora::desktop
