/*
 * Checks LoginItem, which makes the application start at login by keeping a desktop entry in the
 * autostart folder. The fixture redirects the home and config folders to a temporary one, and the
 * tests then compare what LoginItem answers with the file found there. They go from registering
 * and removing, through entries that are switched off and writes that fail, to where the entry
 * lives and how its Exec line is quoted.
 */
#include "platform/desktop/LoginItem.h"

#include "support/FaultInjectingFileSystem.h"
#include "support/FileContents.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using velmora::desktop::LoginItem;
using velmora::test::ScopedEnvironmentVariable;

namespace {

class LoginItemTest : public ::testing::Test
{
protected:
    std::string entryFile() const { return m_home / "config/autostart/velmora.desktop"; }

    // Creates the autostart folder first, since a test may call this before anything was
    // registered.
    void writeEntry(std::string_view text)
    {
        std::filesystem::create_directories(m_home / "config/autostart");
        velmora::test::writeText(entryFile(), text);
    }

    // Has to stay above the variables, which take their values from it while the fixture is being
    // built.
    velmora::test::TemporaryFolder m_home;
    ScopedEnvironmentVariable m_homeVariable {"HOME", m_home.path()};
    ScopedEnvironmentVariable m_configVariable {"XDG_CONFIG_HOME", m_home / "config"};
};

TEST_F(LoginItemTest, RegisteringWritesAnEntryForTheExecutableAndUnregisteringRemovesIt)
{
    const LoginItem item;
    EXPECT_FALSE(item.isRegistered());
    ASSERT_TRUE(item.registerApplication(QStringLiteral("/opt/velmora/bin/velmora")));
    EXPECT_TRUE(item.isRegistered());
    const std::string text = velmora::test::readText(entryFile());
    // Matching the line breaks as well pins the complete Exec line: the quoted path and nothing
    // after it.
    EXPECT_NE(text.find("\nExec=\"/opt/velmora/bin/velmora\"\n"), std::string::npos) << text;
    // With a start position of 0, rfind succeeds only if the text begins with these two lines.
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nIcon=app.velmora.Velmora\n"), std::string::npos) << text;

    // No temporary file is left beside the entry.
    EXPECT_EQ(QDir(QString::fromStdString(m_home / "config/autostart"))
                  .entryList(QDir::Files | QDir::Hidden)
                  .size(),
        1);

    ASSERT_TRUE(item.unregister());
    EXPECT_FALSE(std::filesystem::exists(entryFile()));
    EXPECT_FALSE(item.isRegistered());
    EXPECT_TRUE(item.unregister()) << "nothing to remove is success";
}

TEST_F(LoginItemTest, SwitchedOffEntriesDoNotCount)
{
    // The rows pair an entry's text with the expected answer. Spaces around the equals sign and
    // CRLF line ends must not hide a switch, while a comment, a lower-case key or a key in another
    // group must not act as one.
    const struct
    {
        const char *name;
        const char *text;
        bool registered;
    } cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nExec=velmora\n", true},
        {"Hidden=true", "[Desktop Entry]\nType=Application\nHidden=true\nExec=velmora\n", false},
        {"GNOME switch off", "[Desktop Entry]\nExec=velmora\nX-GNOME-Autostart-enabled=false\n", false},
        {"spaces around =", "[Desktop Entry]\nHidden = true\n", false},
        {"Hidden=false", "[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
        {"keys are case-sensitive", "[Desktop Entry]\nhidden=true\n", true},
        {"only the main group counts", "[Desktop Entry]\nExec=velmora\n[Desktop Action quit]\nHidden=true\n",
            true},
        {"comment", "[Desktop Entry]\n# Hidden=true\n", true},
        {"CRLF lines", "[Desktop Entry]\r\nHidden=true\r\n", false},
    };
    const LoginItem item;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the previous row's file, so the answer below depends on this row alone.
        writeEntry(c.text);
        EXPECT_EQ(item.isRegistered(), c.registered);
    }
}

TEST_F(LoginItemTest, RegisteringReplacesASwitchedOffEntry)
{
    writeEntry("[Desktop Entry]\nType=Application\nExec=/old/velmora\nHidden=true\n");
    const LoginItem item;
    // Makes sure that the old entry really is switched off; otherwise the check after registering
    // would prove nothing.
    ASSERT_FALSE(item.isRegistered());
    ASSERT_TRUE(item.registerApplication(QStringLiteral("/usr/bin/velmora")));
    EXPECT_TRUE(item.isRegistered());
    EXPECT_EQ(velmora::test::readText(entryFile()).find("Hidden"), std::string::npos);
}

TEST_F(LoginItemTest, FailedWriteAnswersFalseAndKeepsThePreviousEntry)
{
    const std::string previous = "[Desktop Entry]\nExec=/old/velmora\nHidden=true\n";
    writeEntry(previous);
    velmora::fs::FaultInjectingFileSystem fileSystem;
    // The faults answer with the errors of a full disk and of missing permission. The entry must
    // come through both calls with its text intact, so a failed registration can't lose the user's
    // earlier setting.
    fileSystem.failAlways(velmora::fs::FaultInjectingFileSystem::Operation::writeFileAtomically, ENOSPC);
    fileSystem.failAlways(velmora::fs::FaultInjectingFileSystem::Operation::remove, EACCES);
    const LoginItem item(fileSystem);
    EXPECT_FALSE(item.registerApplication(QStringLiteral("/usr/bin/velmora")));
    EXPECT_FALSE(item.unregister());
    EXPECT_EQ(velmora::test::readText(entryFile()), previous);
}

TEST_F(LoginItemTest, EntryLivesInTheUserConfigFolder)
{
    {
        const LoginItem item;
        EXPECT_EQ(item.entryPath(), QString::fromStdString(entryFile()));
    }
    {
        // A relative config path is not valid under the XDG rules and must be treated like an
        // unset one, which leads to .config in the home folder.
        ScopedEnvironmentVariable relative("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(
            LoginItem().entryPath(), QString::fromStdString(m_home / ".config/autostart/velmora.desktop"));
    }
    {
        ScopedEnvironmentVariable unset("XDG_CONFIG_HOME", std::nullopt);
        // Goes further than comparing paths: the file must really appear in the fallback folder,
        // which the test did not create.
        ASSERT_TRUE(LoginItem().registerApplication(QStringLiteral("/usr/bin/velmora")));
        EXPECT_TRUE(std::filesystem::exists(m_home / ".config/autostart/velmora.desktop"));
    }
}

// The Exec key is unquoted twice by readers: once as a string value, once as a command line.
TEST(LoginItemExecTest, ExecutablePathIsQuotedForTheDesktopEntry)
{
    // Follow a double quote through both levels: the command line needs \" and the string value
    // doubles the backslash, so \\" is written. Spaces need no escape inside the outer quotes, and
    // 100% becomes 100%% because a lone percent sign starts a field code.
    const struct
    {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/usr/bin/velmora", R"("/usr/bin/velmora")"},
        {"/opt/My Apps/velmora", R"("/opt/My Apps/velmora")"},
        {"/opt/v$HOME/velmora", R"("/opt/v\\$HOME/velmora")"},
        {"/opt/100%/velmora", R"("/opt/100%%/velmora")"},
        {"/opt/a\"b/velmora", R"("/opt/a\\"b/velmora")"},
        {"/opt/a`b/velmora", R"("/opt/a\\`b/velmora")"},
        {"/opt/back\\slash/velmora", R"("/opt/back\\\\slash/velmora")"},
        {"/opt/new\nline", R"("/opt/new\nline")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LoginItem::execArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec));
        const QByteArray entry = LoginItem::desktopEntry(QString::fromUtf8(c.path));
        // Checks that the entry carries the argument exactly as quoted above, alone on its line.
        EXPECT_TRUE(entry.contains("\nExec=" + QByteArray(c.exec) + "\n")) << entry.toStdString();
    }
}

} // namespace
