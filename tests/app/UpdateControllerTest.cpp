/*
 * Runs an UpdateController against a loopback HTTP server that answers with a prepared feed, and
 * checks what the controller reports and whether its service opens a window. A test prepares the
 * settings file, the in-front flag and the server's response first, then builds the controller
 * from options(), because the check made at start uses all of them. Results are awaited through
 * the service's checkFinished signal, and property changes are counted with signal spies. The same
 * find ends in one of two places: pendingVersion() while the application is in the background, or
 * the service's window while it is in front.
 */
#include "app/UpdateController.h"

#include "platform/desktop/LoopbackHttpServer.h"
#include "platform/desktop/UpdateTestSupport.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using velmora::UpdateController;
using velmora::desktop::UpdateService;
using velmora::desktop::UpdateWindow;
using velmora::test::LoopbackHttpServer;
using velmora::test::updateFeed;

namespace {

// Controllers are locals of the test bodies, so they are destroyed before the fixture. That keeps
// the server, the folder and the flag captured through this valid for as long as a controller can
// use them.
class UpdateControllerTest : public ::testing::Test
{
protected:
    // The settings path is fixed when this is called, while the focus flag is read each time the
    // service asks. The 400 ms timeout lets a check against the silent server end well inside the
    // 5000 ms the tests wait.
    UpdateService::Options options()
    {
        UpdateService::Options o;
        o.currentVersion = QStringLiteral("0.1.0");
        o.settingsPath = settingsPath();
        o.testFeedURL = m_server.url();
        o.timeout = std::chrono::milliseconds(400);
        o.isInImmediateFocus = [this] { return m_inFront; };
        return o;
    }

    // The counter in the name gives table-driven cases separate files: update-service-0.conf at
    // first, update-service-1.conf after one increment. Increment it before calling options() or
    // setChecksAutomatically(), so that both mean the same file.
    QString settingsPath() const
    {
        return QString::fromStdString(
            m_folder / ("update-service-" + std::to_string(m_settingsFile) + ".conf"));
    }

    // The temporary QSettings writes its value out when it is destroyed at the end of the
    // statement, so a controller started afterwards finds it in the file.
    void setChecksAutomatically(bool enabled)
    {
        QSettings(settingsPath(), QSettings::IniFormat).setValue("checksAutomatically", enabled);
    }

    // Starts the controller and waits for the check that runs at start (automatic checks on,
    // never checked before).
    void startAndAwaitBackgroundCheck(UpdateController &controller)
    {
        // The spy needs the service of the started controller, so it is attached after start(). It
        // sees the end of the check because that arrives later, while wait() runs the event loop.
        controller.start();
        QSignalSpy finished(controller.service(), &UpdateService::checkFinished);
        // ASSERT_TRUE returns from this helper only: a timeout is recorded as a failure, and the
        // calling test carries on.
        ASSERT_TRUE(finished.wait(5000));
    }

    // Runs after the test body has returned, when the controllers declared there are already gone.
    void TearDown() override { velmora::test::closeAllWindows(); }

    velmora::test::TemporaryFolder m_folder;
    int m_settingsFile = 0;
    LoopbackHttpServer m_server;
    // False stands for an application in the background; tests that want the service to show its
    // find set it before the start.
    bool m_inFront = false;
};

// The change signal fires once when the version becomes pending and once when it is cleared, so
// the expected count goes from 1 to 2 and stays there.
TEST_F(UpdateControllerTest, UpdateFoundInTheBackgroundIsPendingUntilTheUserLooksAtIt)
{
    m_server.setResponse({200, updateFeed("1.2.0")});
    UpdateController controller(options());
    QSignalSpy pendingChanged(&controller, &UpdateController::pendingVersionChanged);
    startAndAwaitBackgroundCheck(controller);
    EXPECT_EQ(controller.pendingVersion(), QStringLiteral("1.2.0"));
    EXPECT_EQ(pendingChanged.count(), 1);
    EXPECT_EQ(controller.service()->window(), nullptr) << "a background find is left to the application";

    // The banner's "Update": the service shows the release, the user has seen it.
    QSignalSpy finished(controller.service(), &UpdateService::checkFinished);
    // A check the user asks for opens the window although m_inFront is still false. The server
    // repeats its answer, so the same 1.2.0 is found again.
    controller.checkForUpdates();
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_NE(controller.service()->window(), nullptr);
    EXPECT_EQ(controller.service()->window()->message(), QStringLiteral("Velmora 1.2.0 is available."));
    EXPECT_EQ(controller.pendingVersion(), QString());
    EXPECT_EQ(pendingChanged.count(), 2);

    // Closing the window must neither bring the pending version back nor signal another change.
    controller.service()->window()->close();
    EXPECT_EQ(controller.pendingVersion(), QString());
    EXPECT_EQ(pendingChanged.count(), 2);
}

TEST_F(UpdateControllerTest, StoppingClosesTheServiceWindowAndEndsChecks)
{
    m_inFront = true;
    m_server.setResponse({200, updateFeed("1.2.0")});
    UpdateController controller(options());
    startAndAwaitBackgroundCheck(controller);
    // QPointer turns null when the window is destroyed, so the comparison below can detect the
    // deletion without touching a dead object.
    const QPointer<UpdateWindow> window = controller.service()->window();
    ASSERT_NE(window, nullptr);

    controller.stop();
    // Objects released with deleteLater() stay alive until their deferred delete event is handled.
    // The test does not return to an event loop here, so it has those events delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window, nullptr) << "the window goes with the service, while the application stands";
    EXPECT_EQ(controller.service(), nullptr);
    EXPECT_FALSE(controller.canCheck());
    controller.checkForUpdates(); // nothing to ask any more
}

// Same feed and same steps as the background test, with only the focus flag turned: the window
// takes the find, and pendingVersion() is never set, not even briefly, as the count of 0 shows.
TEST_F(UpdateControllerTest, UpdateFoundWhileInFrontIsShownByTheService)
{
    m_inFront = true;
    m_server.setResponse({200, updateFeed("1.2.0")});
    UpdateController controller(options());
    QSignalSpy pendingChanged(&controller, &UpdateController::pendingVersionChanged);
    startAndAwaitBackgroundCheck(controller);
    ASSERT_NE(controller.service()->window(), nullptr);
    EXPECT_EQ(controller.service()->window()->kind(), UpdateWindow::Kind::available);
    EXPECT_EQ(controller.pendingVersion(), QString());
    EXPECT_EQ(pendingChanged.count(), 0);
}

TEST_F(UpdateControllerTest, NothingNewInTheBackgroundStaysQuiet)
{
    // Each row ends a check without an offer for a different reason. The server error carries a
    // valid feed for 1.2.0, so only the status 500 can be what rejects it; likewise the plain-http
    // row has a newer version and differs in its download address.
    const struct
    {
        const char *name;
        LoopbackHttpServer::Response response;
    } cases[] = {
        {"same version", {200, updateFeed("0.1.0")}},
        {"malformed feed", {200, "{\"version\": 12}"}},
        {"plain-http download", {200, updateFeed("1.2.0", "http://velmora.app/download")}},
        {"server error", {500, updateFeed("1.2.0")}},
        {"slow server", {200, {}, LoopbackHttpServer::Behaviour::silent}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new settings file keeps what one case stored away from the next, so the check at start
        // runs again for every row.
        ++m_settingsFile;
        m_server.setResponse(c.response);
        UpdateController controller(options());
        QSignalSpy pendingChanged(&controller, &UpdateController::pendingVersionChanged);
        startAndAwaitBackgroundCheck(controller);
        EXPECT_EQ(pendingChanged.count(), 0);
        EXPECT_EQ(controller.service()->window(), nullptr);
        // A failed or timed-out check must release the controller just as a successful one does.
        EXPECT_TRUE(controller.canCheck());
    }
}

TEST_F(UpdateControllerTest, CanCheckIsFalseBeforeStartWhileCheckingAndWithoutAFeed)
{
    // With automatic checks off, start() sends nothing by itself, so the request count at the end
    // covers only the calls made here.
    setChecksAutomatically(false);
    m_server.setResponse({200, updateFeed("0.1.0")});
    UpdateController controller(options());
    QList<bool> values;
    QObject::connect(
        &controller, &UpdateController::canCheckChanged, [&] { values << controller.canCheck(); });

    EXPECT_FALSE(controller.canCheck());
    controller.checkForUpdates(); // before start: nothing
    // Gives a request sent by mistake time to reach the server before the count is compared with
    // 0.
    QTest::qWait(100);
    EXPECT_EQ(m_server.requestCount(), 0);

    controller.start();
    EXPECT_TRUE(controller.canCheck());
    QSignalSpy finished(controller.service(), &UpdateService::checkFinished);
    controller.checkForUpdates();
    EXPECT_FALSE(controller.canCheck());
    controller.checkForUpdates(); // while checking: nothing more
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(controller.canCheck());
    // True comes from start(), false from the beginning of the check and true from its end. The
    // second call during the check adds neither a value nor a request.
    EXPECT_EQ(values, (QList<bool> {true, false, true}));
    EXPECT_EQ(m_server.requestCount(), 1);

    // A feed address over plain http counts as no feed. canCheck() is false before and after
    // start(), so there is no change to signal.
    UpdateService::Options withoutFeed = options();
    withoutFeed.testFeedURL = QUrl();
    withoutFeed.feedURL = QUrl(QStringLiteral("http://velmora.app/updates.json"));
    UpdateController noFeed(withoutFeed);
    QSignalSpy noFeedChanged(&noFeed, &UpdateController::canCheckChanged);
    noFeed.start();
    EXPECT_FALSE(noFeed.canCheck());
    EXPECT_EQ(noFeedChanged.count(), 0);
}

TEST_F(UpdateControllerTest, ChecksAutomaticallyMirrorsTheServiceSetting)
{
    // The stored value differs from the controller's initial true, so start() has to produce
    // exactly one change.
    setChecksAutomatically(false);
    UpdateController controller(options());
    QSignalSpy changed(&controller, &UpdateController::checksAutomaticallyChanged);
    EXPECT_TRUE(controller.checksAutomatically()) << "the initial value until the service runs";

    controller.start();
    EXPECT_FALSE(controller.checksAutomatically());
    EXPECT_EQ(changed.count(), 1);

    // Set before automatic checks are switched on, so that a check started by the switch would
    // find nothing new.
    m_server.setResponse({200, updateFeed("0.1.0")});
    controller.setChecksAutomatically(true);
    // Setting the same value again is no change: the count goes from 1 to 2, not to 3.
    controller.setChecksAutomatically(true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(QSettings(settingsPath(), QSettings::IniFormat).value("checksAutomatically").toBool());
    EXPECT_TRUE(controller.service()->automaticallyChecksForUpdates());
}

// Whether there is a feed at all is known before the service runs, from the rules the service
// reads it by: a build without a feed has none unless the service's settings name an https one.
TEST_F(UpdateControllerTest, HasFeedFollowsTheBuildAndTheServiceSettings)
{
    const struct
    {
        const char *name;
        const char *buildFeed;
        const char *settingsFeed;
        bool hasFeed;
    } cases[] = {
        {"the build's https feed", "https://velmora.app/updates/linux.json", nullptr, true},
        {"a build without a feed", "", nullptr, false},
        {"a build feed over plain http", "http://velmora.app/updates/linux.json", nullptr, false},
        {"no build feed, an https one in the settings", "", "https://mirror.example/velmora.json", true},
        {"no build feed, plain http in the settings", "", "http://mirror.example/velmora.json", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++m_settingsFile;
        // Nothing is checked, so nothing goes out to the addresses named.
        setChecksAutomatically(false);
        // A null settingsFeed leaves the key out of the file altogether, so the build's address
        // alone decides.
        if (c.settingsFeed)
            QSettings(settingsPath(), QSettings::IniFormat).setValue("feedURL", QString::fromUtf8(c.settingsFeed));
        UpdateService::Options o = options();
        // Without this the loopback address from options() would still be set as a feed in every
        // row.
        o.testFeedURL = QUrl();
        o.feedURL = QUrl(QString::fromUtf8(c.buildFeed));
        UpdateController controller(o);
        // Asked before start() on purpose, while the service is not running yet; the same answer
        // is then compared with canCheck() after the start.
        EXPECT_EQ(controller.hasFeed(), c.hasFeed);
        controller.start();
        EXPECT_EQ(controller.canCheck(), c.hasFeed) << "canCheck agrees once the service runs";
    }
}

} // namespace
