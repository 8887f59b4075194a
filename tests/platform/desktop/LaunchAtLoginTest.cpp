/*
 * Checks how the application registers itself to start at login through a desktop entry in the
 * user's autostart folder. The fixture points HOME and XDG_CONFIG_HOME into a temporary folder, so
 * the tests write, switch off, refresh and remove a real file without touching the user's own. One
 * group of tests covers the life of that file, including failed writes and an executable that
 * moved. The other checks the text of the Exec key in both directions, from path to quoted
 * argument and from an entry's command back to its program.
 */
#include "platform/desktop/LaunchAtLogin.h"

#include "support/FaultInjectingFileSystem.h"
#include "support/FileContents.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

using velmora::desktop::LaunchAtLogin;
using velmora::test::ScopedEnvironmentVariable;

namespace {

// Each test gets a fresh fixture, and with it no entry until the test registers or writes one.
class LaunchAtLoginEntryTest : public ::testing::Test
{
protected:
    std::string entryFile() const { return m_home / "config/autostart/velmora.desktop"; }

    // Puts an entry in place without going through LaunchAtLogin, as a user or another program
    // might have left it.
    void writeEntry(std::string_view text)
    {
        std::filesystem::create_directories(m_home / "config/autostart");
        velmora::test::writeText(entryFile(), text);
    }

    // The folder must be declared before the two variables: their initialisers use its path, and
    // members are built in order of declaration and destroyed in reverse.
    velmora::test::TemporaryFolder m_home;
    ScopedEnvironmentVariable m_homeVariable {"HOME", m_home.path()};
    ScopedEnvironmentVariable m_configVariable {"XDG_CONFIG_HOME", m_home / "config"};
};

TEST_F(LaunchAtLoginEntryTest, RegisteringWritesAnEntryForTheExecutableAndUnregisteringRemovesIt)
{
    const LaunchAtLogin item;
    EXPECT_FALSE(item.isRegistered());
    ASSERT_TRUE(item.registerApplication(QStringLiteral("/opt/velmora/bin/velmora")));
    EXPECT_TRUE(item.isRegistered());
    const std::string text = velmora::test::readText(entryFile());
    // The newlines on both sides make the match cover a whole line, so extra arguments after the
    // closing quote would fail it.
    EXPECT_NE(text.find("\nExec=\"/opt/velmora/bin/velmora\"\n"), std::string::npos) << text;
    // Searching backwards from position 0 can match only at the very start, so the group header
    // has to be the first thing in the file.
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

TEST_F(LaunchAtLoginEntryTest, SwitchedOffEntriesDoNotCount)
{
    // Each row is a complete entry file and whether it counts as registered. Either Hidden=true or
    // X-GNOME-Autostart-enabled=false is enough to switch it off, and a row without Exec can still
    // count.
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
    const LaunchAtLogin item;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeEntry(c.text);
        // One item serves every row, so isRegistered() has to look at the file as it is now and
        // not at an earlier answer.
        EXPECT_EQ(item.isRegistered(), c.registered);
    }
}

TEST_F(LaunchAtLoginEntryTest, RegisteringReplacesASwitchedOffEntry)
{
    writeEntry("[Desktop Entry]\nType=Application\nExec=/old/velmora\nHidden=true\n");
    const LaunchAtLogin item;
    ASSERT_FALSE(item.isRegistered());
    ASSERT_TRUE(item.registerApplication(QStringLiteral("/usr/bin/velmora")));
    EXPECT_TRUE(item.isRegistered());
    // The old file must be replaced as a whole: a Hidden=true line carried over would leave the
    // new entry switched off.
    EXPECT_EQ(velmora::test::readText(entryFile()).find("Hidden"), std::string::npos);
}

TEST_F(LaunchAtLoginEntryTest, FailedWriteAnswersFalseAndKeepsThePreviousEntry)
{
    const std::string previous = "[Desktop Entry]\nExec=/old/velmora\nHidden=true\n";
    writeEntry(previous);
    velmora::fs::FaultInjectingFileSystem fileSystem;
    // Both ways of changing the entry are made to fail, writing as on a full disk and removing as
    // without permission, so each must answer false and leave the text as it was.
    fileSystem.failAlways(velmora::fs::FaultInjectingFileSystem::Operation::writeFileAtomically, ENOSPC);
    fileSystem.failAlways(velmora::fs::FaultInjectingFileSystem::Operation::remove, EACCES);
    const LaunchAtLogin item(fileSystem);
    EXPECT_FALSE(item.registerApplication(QStringLiteral("/usr/bin/velmora")));
    EXPECT_FALSE(item.unregister());
    EXPECT_EQ(velmora::test::readText(entryFile()), previous);
}

TEST_F(LaunchAtLoginEntryTest, EntryLivesInTheUserConfigFolder)
{
    {
        const LaunchAtLogin item;
        EXPECT_EQ(item.entryPath(), QString::fromStdString(entryFile()));
    }
    {
        // The inner variable overrides the fixture's until the block ends. The XDG rules have
        // relative paths ignored, so the entry falls back to .config under HOME.
        ScopedEnvironmentVariable relative("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(
            LaunchAtLogin().entryPath(), QString::fromStdString(m_home / ".config/autostart/velmora.desktop"));
    }
    {
        ScopedEnvironmentVariable unset("XDG_CONFIG_HOME", std::nullopt);
        // The test has not created .config/autostart, so registering must make the missing folders
        // itself.
        ASSERT_TRUE(LaunchAtLogin().registerApplication(QStringLiteral("/usr/bin/velmora")));
        EXPECT_TRUE(std::filesystem::exists(m_home / ".config/autostart/velmora.desktop"));
    }
}

// An executable file of the test's own at `path`.
void makeExecutable(const std::string &path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    velmora::test::writeText(path, "#!/bin/sh\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Answers 0 when the file can't be examined. An atomic write puts a new file in place of the old
// one, so an unchanged number shows that the entry was not replaced.
ino_t inodeOf(const std::string &path)
{
    // The word struct is needed here because the function stat has the same name as the type.
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Calls refresh() with the path of the running executable and checks when it rewrites the entry:
// true means that it did, false that the entry was left alone.
TEST_F(LaunchAtLoginEntryTest, ARegisteredEntryFollowsTheExecutableWhereverItNowLives)
{
    const std::string installed = m_home / "usr/bin/velmora";
    const std::string moved = m_home / "opt/velmora/velmora";
    const std::string link = m_home / "links/velmora";
    makeExecutable(installed);
    makeExecutable(moved);
    std::filesystem::create_directories(m_home / "links");
    std::filesystem::create_symlink(installed, link);
    // Shortens the conversions below, as the helpers work with std::string and LaunchAtLogin with
    // QString.
    const auto q = [](const std::string &path) { return QString::fromStdString(path); };
    const LaunchAtLogin item;

    // The same file, also through a link or a bare name in PATH: nothing is written.
    for (const std::string &exec : {LaunchAtLogin::execArgument(q(installed)).toStdString(),
             LaunchAtLogin::execArgument(q(link)).toStdString(), std::string("velmora --flag")}) {
        SCOPED_TRACE(exec);
        // PATH holds just the folder of the installed executable, so the bare name "velmora" in
        // the third case resolves to that file and its --flag survives.
        ScopedEnvironmentVariable path("PATH", m_home / "usr/bin");
        writeEntry("[Desktop Entry]\nType=Application\nExec=" + exec + "\n");
        const ino_t before = inodeOf(entryFile());
        EXPECT_FALSE(item.refresh(q(installed)));
        EXPECT_EQ(inodeOf(entryFile()), before);
    }

    // Another file, or one that is gone: the entry starts the running one from now on.
    for (const std::string &old : {installed, std::string("/gone/velmora")}) {
        SCOPED_TRACE(old);
        // The first pass registers a file that exists but is not the running one, the second a
        // path with nothing behind it. Registering again also overwrites what the previous pass
        // left.
        ASSERT_TRUE(item.registerApplication(q(old)));
        EXPECT_TRUE(item.refresh(q(moved)));
        EXPECT_EQ(item.registeredExecutable(), q(moved));
        EXPECT_TRUE(item.isRegistered());
        EXPECT_FALSE(item.refresh(q(moved))) << "a second start finds it up to date";
    }

    // A switched-off entry stays as the user left it, and no entry is made where there is none.
    const std::string off = "[Desktop Entry]\nExec=\"/gone/velmora\"\nHidden=true\n";
    // The program named here is gone, which would cause a rewrite if the entry were switched on;
    // Hidden=true has to win over that.
    writeEntry(off);
    EXPECT_FALSE(item.refresh(q(moved)));
    EXPECT_EQ(velmora::test::readText(entryFile()), off);
    std::filesystem::remove(entryFile());
    EXPECT_FALSE(item.refresh(q(moved)));
    EXPECT_FALSE(std::filesystem::exists(entryFile()));
}

// The Exec key is unquoted twice by readers: once as a string value, once as a command line.
TEST(LaunchAtLoginExecTest, ExecutablePathIsQuotedForTheDesktopEntry)
{
    // The raw strings include the outer double quotes, which are part of the value. A dollar sign
    // becomes \$ for the command line, and the string value then doubles the backslash, giving
    // \\$. A single backslash goes to two and then four. A percent sign is doubled because it
    // introduces field codes, and a line break becomes the two characters \n, so the value stays
    // on one line.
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
        EXPECT_EQ(LaunchAtLogin::execArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec));
        // The quoted argument must reach the file unchanged, as a line of its own; escaping it
        // again while building the entry would fail here.
        const QByteArray entry = LaunchAtLogin::desktopEntry(QString::fromUtf8(c.path));
        EXPECT_TRUE(entry.contains("\nExec=" + QByteArray(c.exec) + "\n")) << entry.toStdString();
    }
}

// What is written is what a reader finds: the Exec's program read back from the file is the path.
TEST_F(LaunchAtLoginEntryTest, TheRegisteredProgramReadsBackAsWritten)
{
    const LaunchAtLogin item;
    // Covers the same paths as the quoting table, so each escape has to be undone in the reverse
    // order, through a real file.
    for (const char *path :
        {"/usr/bin/velmora", "/opt/My Apps/velmora", "/opt/v$HOME/velmora", "/opt/100%/velmora",
            "/opt/a\"b/velmora", "/opt/a`b/velmora", "/opt/back\\slash/velmora", "/opt/new\nline"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(item.registerApplication(QString::fromUtf8(path)));
        EXPECT_EQ(item.registeredExecutable(), QString::fromUtf8(path));
    }
}

TEST(LaunchAtLoginExecTest, TheProgramIsReadFromEntriesOthersWrote)
{
    // Arguments and field codes after the program are dropped, and leading spaces are skipped. In
    // the fourth row one backslash before the quote is accepted, where registering would write
    // two, and %% turns back into a single percent sign. An empty command, an unclosed quote and
    // an empty quoted name give no program.
    const struct
    {
        const char *exec;
        std::optional<QString> program;
    } cases[] = {
        {"velmora", "velmora"},
        {"/usr/bin/velmora -platform xcb", "/usr/bin/velmora"},
        {R"("/opt/My Apps/velmora" %U)", "/opt/My Apps/velmora"},
        {R"("/opt/a\"b/100%%/velmora")", R"(/opt/a"b/100%/velmora)"},
        {"  velmora", "velmora"},
        {"", std::nullopt},
        {R"("/opt/unclosed)", std::nullopt},
        {R"("")", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(LaunchAtLogin::execProgram(QString::fromUtf8(c.exec)), c.program);
    }
}

} // namespace
