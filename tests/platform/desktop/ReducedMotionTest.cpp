/*
 * Checks how a reduced-motion preference is derived from desktop settings, first through the plain
 * value parsers and then through live objects. A fake Settings portal on the session bus holds one
 * group, key and value, answers reads from them and signals a change; a kdeglobals file in a
 * temporary folder stands in where no portal runs. The live tests set the environment and the
 * settings source before they build the motion object, then poll while the event loop runs, since
 * the fake answers on the same thread.
 */
#include "platform/desktop/ReducedMotion.h"

#include "support/FileContents.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using velmora::desktop::ReducedMotion;
using velmora::test::ScopedEnvironmentVariable;

namespace {

// A Settings portal of the test's own, answering Read the way xdg-desktop-portal does (the value
// in a variant inside another variant) and reporting changes with SettingChanged.
class FakeSettingsPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // The named connection is separate from the shared session bus one, so the portal is a bus
    // client of its own.
    FakeSettingsPortal(QString group, QString key, QVariant value)
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
        , m_group(std::move(group))
        , m_key(std::move(key))
        , m_value(std::move(value))
    {
        // The object is exported before the name is claimed, so a client that sees the service
        // appear finds the object there. The result is also false when another client, such as the
        // desktop's real portal, already owns the name.
        m_registered = m_connection.registerObject(
                           path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
            && m_connection.registerService(service);
    }
    ~FakeSettingsPortal() override
    {
        // Giving up the name leaves the bus without this portal for what follows; the connection
        // closes last because both calls before it use it.
        m_connection.unregisterService(service);
        m_connection.unregisterObject(path);
        QDBusConnection::disconnectFromBus(connectionName);
    }

    bool isRegistered() const { return m_registered; }

    void change(const QVariant &value)
    {
        // Stored before the signal goes out, so a client that reads again on the signal gets the
        // new value.
        m_value = value;
        emit SettingChanged(m_group, m_key, QDBusVariant(value));
    }

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group != m_group || key != m_key) {
            sendErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            // The error has already been sent as the reply, so this empty value does not reach the
            // caller.
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_value)));
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    static constexpr auto connectionName = "velmora-test-settings-portal";
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

    QDBusConnection m_connection;
    QString m_group;
    QString m_key;
    QVariant m_value;
    bool m_registered = false;
};

TEST(ReducedMotionTest, ReadsValuesAsTheDesktopsWriteThem)
{
    EXPECT_EQ(ReducedMotion::fromKdeAnimationFactor(QStringLiteral("0")), true);
    EXPECT_EQ(ReducedMotion::fromKdeAnimationFactor(0.0), true);
    EXPECT_EQ(ReducedMotion::fromKdeAnimationFactor(QStringLiteral("0.5")), false);
    // Empty text and a bool are not factors: nullopt keeps "no answer" apart from "animations on".
    EXPECT_EQ(ReducedMotion::fromKdeAnimationFactor(QString()), std::nullopt);
    EXPECT_EQ(ReducedMotion::fromKdeAnimationFactor(true), std::nullopt);
    EXPECT_EQ(ReducedMotion::fromGnomeAnimations(false), true);
    EXPECT_EQ(ReducedMotion::fromGnomeAnimations(true), false);
    EXPECT_EQ(ReducedMotion::fromGnomeAnimations(QStringLiteral("false")), std::nullopt);
    EXPECT_EQ(ReducedMotion::fromKdeGlobals(QStringLiteral("[KDE]\nAnimationDurationFactor=0\n")), true);
    // The key counts only inside its own group, so the same line under [General] gives no answer.
    EXPECT_EQ(ReducedMotion::fromKdeGlobals(QStringLiteral("[General]\nAnimationDurationFactor=0\n")),
        std::nullopt);
}

TEST(ReducedMotionTest, FollowsGnomesAnimationSwitchThroughThePortal)
{
    ScopedEnvironmentVariable desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    FakeSettingsPortal portal(
        QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(portal.isRegistered());

    // A connection of its own: the shared one delivers signals only once the event loop runs.
    ReducedMotion motion(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("motion")));
    QSignalSpy changes(&motion, &ReducedMotion::reducedChanged);
    EXPECT_TRUE(QTest::qWaitFor([&] { return motion.isReduced(); }));
    portal.change(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !motion.isReduced(); }));
    // One change when the first read turns reduced on, one when the switch turns it off again.
    EXPECT_EQ(changes.size(), 2);
}

TEST(ReducedMotionTest, PlasmaInstantAnimationsFromThePortalOrElseKdeglobals)
{
    ScopedEnvironmentVariable desktop("XDG_CURRENT_DESKTOP", "KDE");
    {
        // Plasma's portal sends kdeglobals values as text.
        FakeSettingsPortal portal(QStringLiteral("org.kde.kdeglobals.KDE"),
            QStringLiteral("AnimationDurationFactor"), QStringLiteral("0"));
        ASSERT_TRUE(portal.isRegistered());
        ReducedMotion motion;
        EXPECT_TRUE(QTest::qWaitFor([&] { return motion.isReduced(); }));
    }

    velmora::test::TemporaryFolder config;
    velmora::test::writeText(config / "kdeglobals", "[KDE]\nAnimationDurationFactor=0\nSingleClick=false\n");
    ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", config.path());
    ReducedMotion motion; // no portal on the bus now
    EXPECT_TRUE(QTest::qWaitFor([&] { return motion.isReduced(); }));

    velmora::test::writeText(config / "kdeglobals", "[KDE]\nAnimationDurationFactor=1\n");
    ReducedMotion normal;
    // That nothing happens cannot be waited for, so the loop gets 100 ms in which a wrong answer
    // could show.
    QTest::qWait(100);
    EXPECT_FALSE(normal.isReduced());
}

} // namespace

#include "ReducedMotionTest.moc"
