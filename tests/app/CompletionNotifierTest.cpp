/*
 * Sends notifications over the session bus to a fake server and checks the fields that arrive,
 * then what happens when no server is there. Delivery is asynchronous, so the tests run the event
 * loop until a result shows or a time limit passes. The parts without a server need a bus on which
 * no other one is registered. The fixture fixes the locale because sizes are compared as formatted
 * text.
 */
#include "app/CompletionNotifier.h"

#include "platform/desktop/FakeNotificationServer.h"

#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

using velmora::ActivityRecord;
using velmora::test::FakeNotificationServer;
namespace CompletionNotifier = velmora::CompletionNotifier;

namespace {

class CompletionNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

ActivityRecord record(const char *fileName, qint64 originalSize, qint64 compressedSize)
{
    return ActivityRecord {.fileName = QString::fromUtf8(fileName),
        .outputPath = std::string("/tmp/") + fileName,
        .originalSize = originalSize,
        .compressedSize = compressedSize};
}

TEST_F(CompletionNotifierTest, PostsTheNotificationOverTheSessionBus)
{
    // Units are decimal and the percentage is the share saved: going from 1,200,000 to 300,000
    // bytes saves 900,000, which is 75%. An unchanged size still gets the minus sign.
    const struct
    {
        ActivityRecord record;
        const char *summary;
        const char *body;
    } cases[] = {
        {record("shot-min.png", 1'200'000, 300'000), "Compressed shot-min.png", "1.2 MB → 300 KB (−75%)"},
        {record("same.jpg", 1'000, 1'000), "Compressed same.jpg", "1 KB → 1 KB (−0%)"},
        {record("Große Datei.tiff", 2'500'000'000, 1'250'000'000), "Compressed Große Datei.tiff",
            "2.5 GB → 1.25 GB (−50%)"},
    };
    FakeNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.summary);
        // The server keeps its list across the cases, so only a count above this one shows that
        // the new notification has arrived and that last() is it.
        const qsizetype before = server.notifications().size();
        CompletionNotifier::notify(c.record);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.notifications().size() > before; }, 5000));
        const FakeNotificationServer::Notification &n = server.notifications().last();
        EXPECT_EQ(n.appName, QStringLiteral("Velmora"));
        // The installed icon and desktop entry are named after the application id.
        EXPECT_EQ(n.appIcon, QStringLiteral("app.velmora.Velmora"));
        // Zero asks for a new notification instead of replacing an earlier one; the timeout of -1
        // below leaves the duration to the server.
        EXPECT_EQ(n.replacesID, 0u);
        EXPECT_EQ(n.summary, QString::fromUtf8(c.summary));
        EXPECT_EQ(n.body, QString::fromUtf8(c.body));
        EXPECT_TRUE(n.actions.isEmpty());
        EXPECT_EQ(n.expireTimeout, -1);
        ASSERT_TRUE(n.hints.contains(QStringLiteral("suppress-sound")));
        // The type is checked on its own because toBool() would also accept a number or a string
        // such as "true".
        EXPECT_EQ(n.hints.value(QStringLiteral("suppress-sound")).typeId(), QMetaType::Bool);
        EXPECT_TRUE(n.hints.value(QStringLiteral("suppress-sound")).toBool());
        EXPECT_EQ(
            n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.velmora.Velmora"));
    }
    // The minus sign is U+2212 and the arrow U+2192, not ASCII look-alikes.
    EXPECT_TRUE(server.notifications().at(1).body.endsWith(QStringLiteral("(\u22120%)")));
    EXPECT_TRUE(server.notifications().at(0).body.contains(QStringLiteral(" \u2192 ")));
}

TEST_F(CompletionNotifierTest, NotifyingWithoutAServerIsHarmless)
{
    CompletionNotifier::notify(record("a.png", 2'000, 1'000));
    // Gives the event loop time to deal with the call before a server appears.
    QTest::qWait(50);
    FakeNotificationServer server; // arrives later: nothing was queued up for it
    QTest::qWait(50);
    EXPECT_TRUE(server.notifications().isEmpty());
}

TEST_F(CompletionNotifierTest, AuthorisationMeansANotificationServerAnswers)
{
    {
        QFuture<bool> answer = CompletionNotifier::requestAuthorization();
        // Waiting this way keeps the event loop running, whereas result() on an unfinished future
        // would block the thread.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 10000));
        EXPECT_FALSE(answer.result());
    }
    FakeNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    QFuture<bool> answer = CompletionNotifier::requestAuthorization();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 10000));
    EXPECT_TRUE(answer.result());
}

} // namespace
