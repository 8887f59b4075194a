/*
 * Runs the update service against a loopback HTTP server and checks its window, its requests and
 * its saved settings, then tests version comparison on its own. A test writes an ini file, sets
 * the server's answer and builds a service from options(), whose test feed points at that server.
 * start() has to come before a check can run, and the result arrives through the event loop as
 * checkFinished, which a signal spy waits for. The server's request counter runs on through a
 * whole test, so loops compare differences.
 */
#include "platform/desktop/UpdateService.h"
#include "platform/desktop/UpdateFeed.h"

#include "LoopbackHttpServer.h"
#include "RecordingURLHandler.h"
#include "UpdateTestSupport.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using velmora::desktop::UpdateFeed;
using velmora::desktop::UpdateService;
using velmora::desktop::UpdateWindow;
using velmora::test::LoopbackHttpServer;
using velmora::test::updateFeed;
using Behaviour = LoopbackHttpServer::Behaviour;

namespace {

class UpdateServiceTest : public ::testing::Test
{
protected:
    // QSettings caches files by name within the process, so every case gets a file of its own.
    QString settingsPath() const
    {
        // The counter makes the name unique within the folder: update-service-0.conf, then
        // update-service-1.conf after the next call of useFreshSettingsFile().
        return QString::fromStdString(
            m_folder / ("update-service-" + std::to_string(m_settingsFile) + ".conf"));
    }
    void useFreshSettingsFile() { ++m_settingsFile; }

    // An argument left out leaves its key as it was in the file, absent in a fresh one, so the
    // service falls back on its own default. The values are written out when the local QSettings
    // is destroyed, before the caller builds a service.
    void writeSettings(std::optional<bool> checksAutomatically, std::optional<QDateTime> lastCheck = {},
        std::optional<QString> feedURL = {})
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        if (checksAutomatically)
            settings.setValue("checksAutomatically", *checksAutomatically);
        if (lastCheck)
            settings.setValue("lastCheck", lastCheck->toString(Qt::ISODate));
        if (feedURL)
            settings.setValue("feedURL", *feedURL);
    }

    UpdateService::Options options() const
    {
        UpdateService::Options o;
        // The installed version against which the version cases are judged.
        o.currentVersion = QStringLiteral("0.1.0");
        o.feedURL = QUrl(QStringLiteral("https://velmora.app/updates/linux.json"));
        o.settingsPath = settingsPath();
        // Takes the place of the https feed above, so checks go to the loopback server.
        o.testFeedURL = m_server.url();
        // Short enough for a failing check to end well inside the 5000 ms the tests wait. The
        // dripping server sends a byte every 50 ms, about eight within this time, so a limit on
        // idle time alone would not trip: the whole transfer has to be bounded.
        o.timeout = std::chrono::milliseconds(400);
        return o;
    }

    // All tests share one QApplication, so windows a test leaves open would carry over into the
    // next.
    void TearDown() override { velmora::test::closeAllWindows(); }

    velmora::test::TemporaryFolder m_folder;
    int m_settingsFile = 0;
    LoopbackHttpServer m_server;
};

struct CheckCase
{
    const char *name;
    LoopbackHttpServer::Response response;
    UpdateWindow::Kind kind;
    QString message;
};

// A check the user asked for always ends in the service's window; every kind of bad answer reads as
// "couldn't check", never as "up to date".
TEST_F(UpdateServiceTest, UserInitiatedCheckShowsTheAnswerInItsWindow)
{
    const QString failed = QStringLiteral("Velmora couldn't check for updates.");
    const QString upToDate = QStringLiteral("You're up to date.");
    // Each bad answer is wrong in one respect. The 503 comes with a valid newer feed, so only the
    // status can fail it, and the oversized answer is well-formed JSON padded with 70 * 1024 =
    // 71680 bytes, so only its size can. Among the good ones, 0.1.10 is newer than 0.1.0 because
    // 10 is greater than 0, and 0.1 equals 0.1.0 because a missing part counts as 0.
    const CheckCase cases[] = {
        {"newer version", {200, updateFeed("1.2.0")}, UpdateWindow::Kind::available,
            QStringLiteral("Velmora 1.2.0 is available.")},
        {"newer by a numeric part", {200, updateFeed("0.1.10")}, UpdateWindow::Kind::available,
            QStringLiteral("Velmora 0.1.10 is available.")},
        {"same version", {200, updateFeed("0.1.0")}, UpdateWindow::Kind::upToDate, upToDate},
        {"same version, fewer parts", {200, updateFeed("0.1")}, UpdateWindow::Kind::upToDate, upToDate},
        {"older version", {200, updateFeed("0.0.9")}, UpdateWindow::Kind::upToDate, upToDate},
        {"not JSON", {200, "<html>update</html>"}, UpdateWindow::Kind::failed, failed},
        {"JSON array", {200, "[\"1.2.0\"]"}, UpdateWindow::Kind::failed, failed},
        {"no url", {200, R"({"version": "1.2.0"})"}, UpdateWindow::Kind::failed, failed},
        {"plain-http download", {200, updateFeed("1.2.0", "http://velmora.app/download")},
            UpdateWindow::Kind::failed, failed},
        {"relative download", {200, updateFeed("1.2.0", "/download")}, UpdateWindow::Kind::failed, failed},
        {"pre-release version", {200, updateFeed("1.2.0-beta")}, UpdateWindow::Kind::failed, failed},
        {"HTTP error", {503, updateFeed("1.2.0")}, UpdateWindow::Kind::failed, failed},
        {"oversized answer",
            {200,
                R"({"version": "1.2.0", "url": "https://velmora.app/download", "pad": ")"
                    + QByteArray(70 * 1024, 'x') + "\"}"},
            UpdateWindow::Kind::failed, failed},
        {"silent server", {200, {}, Behaviour::silent}, UpdateWindow::Kind::failed, failed},
        {"server trickling bytes", {200, {}, Behaviour::drip}, UpdateWindow::Kind::failed, failed},
    };
    // With automatic checks off, start() sends nothing, so the finished signal below belongs to
    // the check the test asks for.
    writeSettings(false);
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.setResponse(c.response);
        // Each case gets a new service, so no window or result of the case before is left in it.
        UpdateService service(options());
        service.start();
        QSignalSpy finished(&service, &UpdateService::checkFinished);
        service.checkForUpdates();
        // wait() counts only a signal that arrives while it runs, so the service must report
        // through the event loop and not from within checkForUpdates().
        ASSERT_TRUE(finished.wait(5000));
        // An assertion, because the lines below dereference the window.
        ASSERT_NE(service.window(), nullptr);
        EXPECT_EQ(service.window()->kind(), c.kind);
        EXPECT_EQ(service.window()->message(), c.message);
        EXPECT_TRUE(service.window()->isVisible());
        service.window()->close();
    }
}

TEST_F(UpdateServiceTest, UnreachableServerIsAFailedCheck)
{
    writeSettings(false);
    // url() still names the old port, so options() yields a well-formed feed address where the
    // connection is refused.
    m_server.close();
    UpdateService service(options());
    service.start();
    QSignalSpy finished(&service, &UpdateService::checkFinished);
    service.checkForUpdates();
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_NE(service.window(), nullptr);
    EXPECT_EQ(service.window()->kind(), UpdateWindow::Kind::failed);
    // A failed check must leave the service ready for another try.
    EXPECT_TRUE(service.canCheckForUpdates());
}

TEST_F(UpdateServiceTest, DownloadOpensThePageInTheBrowserAndNothingElse)
{
    writeSettings(false);
    // The address carries a query, which has to reach the browser unchanged.
    m_server.setResponse({200, updateFeed("2.0", "https://velmora.app/download?from=0.1.0")});
    // In place before download() is called, or the https address would go to the desktop's real
    // browser.
    velmora::test::RecordingURLHandler browser(QStringLiteral("https"));
    UpdateService service(options());
    service.start();
    QSignalSpy finished(&service, &UpdateService::checkFinished);
    service.checkForUpdates();
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_NE(service.window(), nullptr);
    service.window()->download();
    EXPECT_EQ(
        browser.openedURLs(), QList<QUrl> {QUrl(QStringLiteral("https://velmora.app/download?from=0.1.0"))});
    // The one request is the feed check; download() does not ask the server again.
    EXPECT_EQ(m_server.requestCount(), 1);
}

TEST_F(UpdateServiceTest, NothingIsCheckedBeforeStart)
{
    UpdateService service(options());
    EXPECT_FALSE(service.canCheckForUpdates());
    // The call has to be ignored, not queued or failed: no request goes out and no window appears.
    service.checkForUpdates();
    QTest::qWait(100);
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_EQ(service.window(), nullptr);
}

struct ScheduleCase
{
    const char *name;
    std::optional<bool> checksAutomatically;
    // Counted back from now; a negative number puts the last check in the future.
    std::optional<qint64> lastCheckSecsAgo;
    bool checksAtStart;
};

// Automatic checks run at start when a day has passed since the last one (or there never was
// one), quietly: no window for an answer nobody asked for.
TEST_F(UpdateServiceTest, ChecksAtStartOnlyWhenADayHasPassed)
{
    // A day is 86400 seconds: 3600 is too recent, while 25 * 3600 = 90000 is due. A time in the
    // future counts as due too, otherwise a clock that once ran ahead would hold back checks until
    // that time came.
    const ScheduleCase cases[] = {
        {"never checked", std::nullopt, std::nullopt, true},
        {"checked an hour ago", true, 3600, false},
        {"checked 25 hours ago", true, 25 * 3600, true},
        {"last check in the future", true, -3600, true},
        {"automatic checks off", false, std::nullopt, false},
    };
    m_server.setResponse({200, updateFeed("0.1.0")});
    for (const ScheduleCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Needed because writeSettings() does not remove keys: a lastCheck from the case before
        // would still be there in a case without one.
        useFreshSettingsFile();
        // Taken before the service starts, so it is a lower bound for the time the check records.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        writeSettings(c.checksAutomatically,
            c.lastCheckSecsAgo ? std::optional(now.addSecs(-*c.lastCheckSecsAgo)) : std::nullopt);
        const int requestsBefore = m_server.requestCount();
        UpdateService service(options());
        // Attached before start(), because here start() itself sets off the check.
        QSignalSpy finished(&service, &UpdateService::checkFinished);
        service.start();
        // wait() returns false on a timeout, so the expected outcome is the flag itself. Cases
        // that expect silence wait only 300 ms, as they use up the whole time.
        EXPECT_EQ(finished.wait(c.checksAtStart ? 5000 : 300), c.checksAtStart);
        EXPECT_EQ(m_server.requestCount() - requestsBefore, c.checksAtStart ? 1 : 0);
        EXPECT_EQ(service.window(), nullptr);
        if (c.checksAtStart) {
            // Compared in whole seconds, because the saved form has no fraction: a check recorded
            // as 12:00:00 would otherwise seem earlier than a now of 12:00:00.700.
            EXPECT_GE(service.lastCheckTime().toSecsSinceEpoch(), now.toSecsSinceEpoch());
            const QSettings saved(settingsPath(), QSettings::IniFormat);
            EXPECT_EQ(QDateTime::fromString(saved.value("lastCheck").toString(), Qt::ISODate),
                service.lastCheckTime());
        }
    }
}

TEST_F(UpdateServiceTest, AutomaticCheckSettingIsKeptInItsOwnFile)
{
    m_server.setResponse({200, updateFeed("0.1.0")});
    // Two days ago, so a check is overdue and only the switched-off setting can explain that none
    // runs after start().
    writeSettings(std::nullopt, QDateTime::currentDateTimeUtc().addSecs(-2 * 86400));
    {
        UpdateService service(options());
        EXPECT_TRUE(service.automaticallyChecksForUpdates());
        service.setAutomaticallyChecksForUpdates(false);
        // Read while the service still lives, so the setter must store the value at once and not
        // on destruction.
        EXPECT_EQ(
            QSettings(settingsPath(), QSettings::IniFormat).value("checksAutomatically").toBool(), false);
    }
    // A second service on the same file: its value can come only from what the first one saved.
    UpdateService service(options());
    EXPECT_FALSE(service.automaticallyChecksForUpdates());
    service.start();
    QTest::qWait(200);
    EXPECT_EQ(m_server.requestCount(), 0);

    // Switching on with a check long overdue runs it.
    QSignalSpy finished(&service, &UpdateService::checkFinished);
    service.setAutomaticallyChecksForUpdates(true);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("checksAutomatically").toBool(), true);
}

struct FeedURLCase
{
    const char *name;
    QString buildFeed;
    std::optional<QString> settingsFeed;
    QString testFeed;
    QString expected; // empty: no feed
};

// Only https feeds are read; the settings file may replace the build's feed with another https
// one, and only the test seam may name a plain-http loopback server.
TEST_F(UpdateServiceTest, FeedComesFromTheBuildOrItsSettingsAndIsHttpsOnly)
{
    const QString build = QStringLiteral("https://velmora.app/updates/linux.json");
    // A refused override in the settings falls back to the build's feed, but a refused test feed
    // leaves no feed at all, even with a valid build setting. The loopback addresses are only
    // compared here, not fetched.
    const FeedURLCase cases[] = {
        {"build setting", build, std::nullopt, {}, build},
        {"https override in settings", build, QStringLiteral("https://mirror.example/velmora.json"), {},
            QStringLiteral("https://mirror.example/velmora.json")},
        {"plain-http override in settings", build, QStringLiteral("http://127.0.0.1:9/feed.json"), {}, build},
        {"garbage override in settings", build, QStringLiteral("not a url"), {}, build},
        {"plain-http build setting", QStringLiteral("http://velmora.app/feed.json"), std::nullopt, {}, {}},
        {"no build setting", {}, std::nullopt, {}, {}},
        {"loopback test feed", build, std::nullopt, QStringLiteral("http://127.0.0.1:9/feed.json"),
            QStringLiteral("http://127.0.0.1:9/feed.json")},
        {"non-loopback plain-http test feed", build, std::nullopt,
            QStringLiteral("http://velmora.app/feed.json"), {}},
    };
    for (const FeedURLCase &c : cases) {
        SCOPED_TRACE(c.name);
        useFreshSettingsFile();
        // Automatic checks are off, so start() below does not contact the addresses in the table.
        writeSettings(false, std::nullopt, c.settingsFeed);
        UpdateService::Options o = options();
        o.feedURL = QUrl(c.buildFeed);
        // options() points the test feed at the loopback server, so it is overwritten in every
        // case; an empty text gives an empty URL, which means no test feed.
        o.testFeedURL = QUrl(c.testFeed);
        UpdateService service(o);
        EXPECT_EQ(service.feedURL(), QUrl(c.expected));
        service.start();
        // Without a feed start() still succeeds, but the service stays unable to check.
        EXPECT_EQ(service.canCheckForUpdates(), !c.expected.isEmpty());
    }
}

TEST(UpdateFeedTest, VersionsCompareNumericallyPartByPart)
{
    using std::strong_ordering;
    // Missing parts count as 0, so 1.2 equals 1.2.0 while 1.2.0.0.1 is greater by its last part. A
    // leading zero does not mean octal: 010 is ten and beats 9, where eight would not. A part may
    // have nine digits but not ten, although 1234567890 would fit a 32-bit int. An empty part, a
    // sign, a space or a letter makes the version malformed, and the comparison gives nullopt
    // instead of an order.
    const struct
    {
        const char *a;
        const char *b;
        std::optional<strong_ordering> order;
    } cases[] = {
        {"1.10", "1.9", strong_ordering::greater},
        {"1.2", "1.2.0", strong_ordering::equal},
        {"1.2.0.0.1", "1.2", strong_ordering::greater},
        {"0.1.0", "0.2", strong_ordering::less},
        {"010", "9", strong_ordering::greater},
        {"999999999", "1", strong_ordering::greater},
        {"1..2", "1", std::nullopt},
        {"", "1", std::nullopt},
        {"1.a", "1", std::nullopt},
        {"1.2-beta", "1", std::nullopt},
        {" 1.2", "1", std::nullopt},
        {"1234567890", "1", std::nullopt},
        {"-1", "1", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(UpdateFeed::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order);
    }
}

} // namespace
