/*
 * Exercises the desktop helpers against fakes of the session around them: a file manager that
 * records the items it was asked to show, a handler that records opened file URLs, and environment
 * variables set for one scope. The reveal tests put the fakes in place before the call, then wait
 * up to five seconds, because the request arrives asynchronously.
 */
#include "platform/desktop/Workspace.h"

#include "FakeFileManager.h"
#include "RecordingURLHandler.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QTest>

#include <gtest/gtest.h>

namespace desktop = velmora::desktop;

namespace {

TEST(WorkspaceTest, RevealAsksTheFileManagerToShowTheItems)
{
    velmora::test::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    velmora::test::RecordingURLHandler folders(QStringLiteral("file"));
    desktop::Workspace::revealInFileManager(
        {QStringLiteral("/tmp/shots/Screen shot #1.png"), QStringLiteral("/tmp/b.png")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shownItems().isEmpty(); }, 5000));
    // A bare # would begin a URL fragment, so it must arrive as %23 and the spaces as %20. Both
    // items come in one request, in the order given.
    EXPECT_EQ(fileManager.shownItems().first(),
        (QStringList {QStringLiteral("file:///tmp/shots/Screen%20shot%20%231.png"),
            QStringLiteral("file:///tmp/b.png")}));
    // A folder opened by mistake would also arrive late, so the emptiness check needs this pause
    // to mean anything.
    QTest::qWait(50);
    EXPECT_TRUE(folders.openedURLs().isEmpty());
}

TEST(WorkspaceTest, RevealNamesAFileWhoseNameIsNoUtf8ByItsBytes)
{
    velmora::test::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    // The byte FF never occurs in UTF-8, so the name would not survive as text; the URL is
    // therefore built from its encoded form.
    const QUrl file = QUrl::fromEncoded("file:///tmp/shots/a%FF.png", QUrl::StrictMode);
    desktop::Workspace::revealURLsInFileManager(QList<QUrl> {file});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shownItems().isEmpty(); }, 5000));
    EXPECT_EQ(fileManager.shownItems().first(), QStringList {QStringLiteral("file:///tmp/shots/a%FF.png")});
}

TEST(WorkspaceTest, RevealWithoutAFileManagerOpensTheContainingFolder)
{
    velmora::test::RecordingURLHandler folders(QStringLiteral("file"));
    desktop::Workspace::revealInFileManager({QStringLiteral("/tmp/shots/a.png")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folders.openedURLs().isEmpty(); }, 5000));
    EXPECT_EQ(folders.openedURLs(), QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/tmp/shots"))});
}

TEST(WorkspaceTest, LaunchStartsOnlyInstalledPrograms)
{
    EXPECT_FALSE(desktop::Workspace::launchApplication(QStringLiteral("velmora-no-such-program")));
    EXPECT_TRUE(desktop::Workspace::launchApplication(QStringLiteral("true"), {QStringLiteral("--version")}));
}

TEST(WorkspaceTest, CurrentDesktopsComeFromXdgCurrentDesktop)
{
    velmora::test::ScopedEnvironmentVariable desktops("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    // The list is split at colons and upper-cased, with its order kept.
    EXPECT_EQ(desktop::Workspace::currentDesktops(),
        (QStringList {QStringLiteral("UBUNTU"), QStringLiteral("GNOME")}));
    velmora::test::ScopedEnvironmentVariable none("XDG_CURRENT_DESKTOP", std::nullopt);
    EXPECT_TRUE(desktop::Workspace::currentDesktops().isEmpty());
}

} // namespace
