#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace velmora::desktop {

// Whether the desktop asks applications to keep motion to a minimum: its own animation setting,
// since Qt has no reduce-motion preference of its own. KDE Plasma turns animations off with the
// animation speed slider at "instant" (kdeglobals [KDE] AnimationDurationFactor=0); GNOME and the
// desktops built on its settings with "Animations" off (org.gnome.desktop.interface
// enable-animations=false). Both are read through the desktop's Settings portal, which also reports
// changes; where no portal answers, Plasma's kdeglobals file is read once. Without either, motion
// is not reduced.
//
// Main thread only. The portal answers asynchronously: until it has, isReduced() is false.
class ReducedMotion : public QObject
{
    Q_OBJECT

public:
    // The process-wide instance, created on first use. Owned by the QCoreApplication.
    static ReducedMotion &shared();

    // Starts asking the desktop named by XDG_CURRENT_DESKTOP, on the given bus.
    explicit ReducedMotion(
        QDBusConnection connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    bool isReduced() const { return m_reduced; }

    // What a setting's value says: for KDE an animation duration factor (a number, or its text, as
    // Plasma's portal sends it), for GNOME enable-animations. None when the value says nothing.
    static std::optional<bool> fromKdeAnimationFactor(const QVariant &factor);
    static std::optional<bool> fromGnomeAnimations(const QVariant &enableAnimations);
    // The same from the text of a kdeglobals file.
    static std::optional<bool> fromKdeGlobals(const QString &text);

    // The portal's SettingChanged signal (group, key, value); only the portal that answered Read is
    // listened to.
    Q_SLOT void settingChanged(const QDBusMessage &message);

signals:
    void reducedChanged();

private:
    void apply(const QVariant &value);
    void setReduced(bool reduced);

    QDBusConnection m_connection;
    bool m_isKde = false;
    QString m_group;
    QString m_key;
    QString m_portal; // the unique bus name of the portal that answered
    bool m_reduced = false;
};

} // namespace velmora::desktop
