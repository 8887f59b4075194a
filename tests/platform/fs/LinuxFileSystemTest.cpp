/*
 * Runs LinuxFileSystem against real files in a temporary folder, checking the state left on disk
 * and the errno value reported on failure. Three rules run through the cases: moving or creating a
 * file does not replace an existing name, a link is judged as itself where names are looked up
 * inside an open folder, and sizes and dates come back exactly. The last cases derive paths and
 * standard folders from environment variables and a user-dirs.dirs file.
 */
#include "platform/fs/LinuxFileSystem.h"

#include "support/FileContents.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::fs;
using test::bytesOf;
using test::readText;
using test::ScopedEnvironmentVariable;
using test::TemporaryFolder;
using test::writeText;

namespace {

// Turns success into 0, so that a table can list expected results as plain numbers; error() is
// read only on failure.
int errorOf(const Status &status)
{
    return status ? 0 : status.error().value();
}

class LinuxFileSystemTest : public ::testing::Test
{
protected:
    LinuxFileSystem fs;
    TemporaryFolder dir;
};

} // namespace

TEST_F(LinuxFileSystemTest, MoveNeverReplacesAndKeepsExtendedAttributes)
{
    const std::string a = dir / "a.png", b = dir / "b.png", c = dir / "c.png";
    writeText(a, "original");
    writeText(b, "other");

    const Status refused = fs.move(a, b);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().value(), EEXIST);
    EXPECT_EQ(readText(a), "original");
    EXPECT_EQ(readText(b), "other");

    ASSERT_TRUE(fs.setExtendedAttribute(a, "user.app.velmora.processed", "1"));
    ASSERT_TRUE(fs.move(a, c));
    EXPECT_FALSE(fs.exists(a));
    EXPECT_EQ(readText(c), "original");
    EXPECT_EQ(fs.extendedAttributeSize(c, "user.app.velmora.processed").value_or(0), 1u);

    EXPECT_EQ(errorOf(fs.move(dir / "missing", dir / "d")), ENOENT);
}

TEST_F(LinuxFileSystemTest, CreateFolderMakesParentsAndRefusesAFileInTheWay)
{
    writeText(dir / "file", "x");
    // The link is made before its target; symlink does not look at the target, and by the time the
    // cases run both exist.
    ASSERT_EQ(::symlink((dir / "existing").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "existing").c_str(), 0755), 0);

    // The order matters: the second row repeats the first to show that an existing folder is a
    // success. A link to a folder counts as a folder, also as a parent. A file as the last part
    // gives EEXIST, as a parent ENOTDIR.
    const struct
    {
        std::string path;
        int error;
    } cases[] = {
        {dir / "a/b/c", 0},
        {dir / "a/b/c", 0},
        {dir / "existing", 0},
        {dir / "link", 0},
        {dir / "link/new/", 0},
        {dir / "file", EEXIST},
        {dir / "file/sub", ENOTDIR},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(errorOf(fs.createFolder(c.path)), c.error) << c.path;
        if (c.error == 0) {
            EXPECT_TRUE(fs.isFolder(c.path)) << c.path;
        }
    }
    EXPECT_EQ(readText(dir / "file"), "x");
}

TEST_F(LinuxFileSystemTest, WritesWholeFilesPlainlyAndAtomically)
{
    const std::string plain = dir / "plain.bin";
    ASSERT_TRUE(fs.writeFile(plain, bytesOf("a longer first version")));
    // The second text is shorter: without truncation the tail of the first would follow it.
    ASSERT_TRUE(fs.writeFile(plain, bytesOf("short")));
    EXPECT_EQ(readText(plain), "short");

    const std::string store = dir / "config.json";
    writeText(store, "old");
    ASSERT_TRUE(fs.writeFileAtomically(store, bytesOf("{\"new\": true}")));
    EXPECT_EQ(readText(store), "{\"new\": true}");
    // Lists the whole folder, since a temporary file could have a name the test cannot predict.
    // Sorting removes the dependence on listing order.
    auto names = fs.listFolder(dir.path());
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string> {"config.json", "plain.bin"})) << "no temporary file is left";

    EXPECT_EQ(errorOf(fs.writeFileAtomically(dir / "missing/config.json", bytesOf("x"))), ENOENT);
    EXPECT_EQ(errorOf(fs.writeFile(dir / "missing/plain.bin", bytesOf("x"))), ENOENT);
}

TEST_F(LinuxFileSystemTest, AttributesAndDatesRoundTripExactly)
{
    const std::string path = dir / "photo.jpg";
    writeText(path, "12345");
    // Cut to microseconds, the nanosecond parts would become 123,456,000 and 0, so the equality
    // checks further down show that full precision survives.
    const FileTime modified {1'600'000'000, 123'456'789};
    const FileTime accessed {1'500'000'000, 5};
    // The creation date given is 1,000 seconds after the epoch, in 1970. The call succeeds
    // although that date cannot be applied, and the check below expects a later birth time where
    // there is one.
    ASSERT_TRUE(fs.setDates(path, FileTime {1'000, 0}, modified, accessed));

    const auto attributes = fs.attributes(path);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->size, 5);
    EXPECT_EQ(attributes->modificationDate, modified);
    EXPECT_EQ(attributes->accessDate, accessed);
    if (attributes->creationDate) { // a birth time is the file system's own and cannot be set
        EXPECT_GT(attributes->creationDate->seconds, 1'000);
    }

    // Only the dates given change.
    ASSERT_TRUE(fs.setDates(path, std::nullopt, FileTime {1'700'000'000, 1}, std::nullopt));
    EXPECT_EQ(fs.attributes(path)->accessDate, accessed);

    const auto status = fs.status(path);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size, 5);
    EXPECT_EQ(status->modificationTime, (FileTime {1'700'000'000, 1}));
    EXPECT_TRUE(status->isRegularFile);
    EXPECT_FALSE(fs.status(dir.path())->isRegularFile);

    // Sizes beyond 32 bits (a sparse file takes no room).
    const std::string large = dir / "large.tiff";
    // 5,000,000,000 cut to 32 bits would read as 705,032,704. ftruncate extends the file without
    // writing data.
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 5'000'000'000LL), 0);
    ::close(fd);
    EXPECT_EQ(fs.attributes(large)->size, 5'000'000'000LL);
    EXPECT_EQ(fs.status(large)->size, 5'000'000'000LL);

    EXPECT_EQ(fs.attributes(dir / "missing").error().value(), ENOENT);
    EXPECT_EQ(fs.status(dir / "missing").error().value(), ENOENT);
    EXPECT_EQ(errorOf(fs.setDates(dir / "missing", std::nullopt, modified, std::nullopt)), ENOENT);
}

TEST_F(LinuxFileSystemTest, ExtendedAttributesBelongToTheNameAndNeverToALinksTarget)
{
    const std::string path = dir / "shot.png", link = dir / "link.png";
    const std::string marker = "user.app.velmora.processed";
    writeText(path, "png");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);

    EXPECT_EQ(fs.extendedAttributeSize(path, marker).error().value(), ENODATA);
    // Linux allows user attributes on regular files and folders only, so working on the link
    // itself fails with EPERM. A call that followed the link would succeed and mark the target,
    // which the next check rules out.
    EXPECT_EQ(errorOf(fs.setExtendedAttribute(link, marker, "1")), EPERM)
        << "a link keeps no user attributes";
    EXPECT_EQ(fs.extendedAttributeSize(path, marker).error().value(), ENODATA) << "nor is its target marked";
    ASSERT_TRUE(fs.setExtendedAttribute(path, marker, "1"));
    ASSERT_TRUE(fs.setExtendedAttribute(path, marker, "22")); // replaces
    // Two bytes, not three: the value was replaced and not appended to.
    EXPECT_EQ(fs.extendedAttributeSize(path, marker).value_or(0), 2u);
    EXPECT_EQ(fs.extendedAttributeSize(link, marker).error().value(), ENODATA);
    EXPECT_EQ(errorOf(fs.removeExtendedAttribute(link, marker)), EPERM);
    EXPECT_EQ(fs.extendedAttributeSize(path, marker).value_or(0), 2u);
    ASSERT_TRUE(fs.removeExtendedAttribute(path, marker));
    EXPECT_EQ(fs.extendedAttributeSize(path, marker).error().value(), ENODATA);
    EXPECT_EQ(errorOf(fs.removeExtendedAttribute(path, marker)), ENODATA);
    EXPECT_EQ(errorOf(fs.setExtendedAttribute(dir / "missing", marker, "1")), ENOENT);
}

TEST_F(LinuxFileSystemTest, LooksAtAndDeletesItems)
{
    const std::string file = dir / "file", folder = dir / "folder", dangling = dir / "dangling";
    writeText(file, "x");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeText(folder + "/inner", "y");
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(::symlink(folder.c_str(), (dir / "folderlink").c_str()), 0);

    // exists() looks at the name itself, isFolder() follows links: the dangling link exists while
    // its target does not, and folderlink counts as a folder.
    EXPECT_TRUE(fs.exists(file));
    EXPECT_TRUE(fs.exists(dangling)) << "a dangling link still takes the name";
    EXPECT_FALSE(fs.exists(dir / "nowhere"));
    EXPECT_TRUE(fs.isFolder(dir / "folderlink"));
    EXPECT_FALSE(fs.isFolder(file));

    // The listing leaves out the entries . and .. that the system itself returns for a folder.
    EXPECT_EQ(
        fs.listFolder(folder).value_or(std::vector<std::string> {}), std::vector<std::string> {"inner"});
    EXPECT_EQ(fs.listFolder(file).error().value(), ENOTDIR);
    EXPECT_EQ(fs.listFolder(dir / "nowhere").error().value(), ENOENT);

    EXPECT_EQ(errorOf(fs.remove(folder)), ENOTEMPTY);
    EXPECT_TRUE(fs.remove(folder + "/inner"));
    EXPECT_TRUE(fs.remove(folder));
    EXPECT_TRUE(fs.remove(dangling));
    EXPECT_TRUE(fs.remove(file));
    EXPECT_EQ(errorOf(fs.remove(file)), ENOENT);
    EXPECT_FALSE(fs.exists(file) || fs.exists(folder) || fs.exists(dangling));
}

TEST_F(LinuxFileSystemTest, InsideAFolderTheItemAtTheNameIsWhatCountsNeverALinksTarget)
{
    writeText(dir / "real.png", "png");
    // Written long ago, so that writing it again shows in its time even on a coarse clock.
    ASSERT_TRUE(fs.setDates(dir / "real.png", std::nullopt, FileTime {1'000'000'000, 0}, std::nullopt));
    ASSERT_EQ(::symlink((dir / "real.png").c_str(), (dir / "link.png").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((dir / "folder").c_str(), (dir / "folderlink").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    auto folder = fs.openFolder(dir.path());
    ASSERT_TRUE(folder);

    // Reading: a link is refused, a FIFO opens without waiting for a writer and is no regular file.
    EXPECT_EQ(fs.openFile(*folder, "link.png").error().value(), ELOOP);
    const auto fifo = fs.openFile(*folder, "fifo");
    ASSERT_TRUE(fifo);
    EXPECT_FALSE(fs.status(*fifo)->isRegularFile);
    const auto file = fs.openFile(*folder, "real.png");
    ASSERT_TRUE(file);
    EXPECT_EQ(fs.readFile(*file).value_or(std::vector<std::uint8_t> {}),
        std::vector<std::uint8_t>({'p', 'n', 'g'}));
    // Taken from the open file, this is the reference that the later statuses by name are compared
    // with.
    const FileStatus read = fs.status(*file).value_or(FileStatus {});
    EXPECT_TRUE(read.isRegularFile);
    EXPECT_TRUE(fs.statusAt(*folder, "real.png")->isSameVersionAs(read));
    EXPECT_FALSE(fs.statusAt(*folder, "link.png")->isRegularFile) << "the link itself";
    EXPECT_FALSE(fs.statusAt(*folder, "link.png")->isSameVersionAs(read));
    // isSameVersionAs() cannot rest on the size alone, which stays 3 bytes here.
    writeText(dir / "real.png", "png"); // the same bytes again: a new version all the same
    EXPECT_FALSE(fs.statusAt(*folder, "real.png")->isSameVersionAs(read));
    EXPECT_TRUE(fs.exists(*folder, "dangling"));
    EXPECT_FALSE(fs.exists(*folder, "nowhere"));

    // Subfolders: anything but a real folder is in the way, and nothing is created through a link.
    for (const char *name : {"folderlink", "dangling", "real.png"})
        EXPECT_EQ(fs.openSubfolder(*folder, name).error().value(), EEXIST) << name;
    EXPECT_FALSE(fs.exists(dir / "nowhere"));
    const auto made = fs.openSubfolder(*folder, "made");
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs.isFolder(dir / "made"));
    EXPECT_TRUE(fs.openSubfolder(*folder, "made")) << "an existing folder is fine";

    // New files: private from the start, never through a link, never over a name.
    const auto created = fs.createFile(*made, "new");
    ASSERT_TRUE(created);
    struct stat st = {};
    ASSERT_EQ(::stat((dir / "made/new").c_str(), &st), 0);
    // The mask 077 covers group and others; st is read right after creation, before
    // setPermissions() runs.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(fs.createFile(*folder, "dangling").error().value(), EEXIST);
    EXPECT_EQ(fs.createFile(*made, "new").error().value(), EEXIST);
    ASSERT_TRUE(fs.writeFile(*created, bytesOf("result")));
    // Passing the file's own group back needs no privileges. The mode has to come out as exactly
    // 0640, whatever the umask.
    ASSERT_TRUE(fs.setPermissions(*created, 0640, st.st_gid));
    ASSERT_EQ(::stat((dir / "made/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Moves never replace; deleting a link leaves its target.
    EXPECT_EQ(errorOf(fs.move(*made, "new", *folder, "real.png")), EEXIST);
    EXPECT_TRUE(fs.move(*made, "new", *folder, "moved"));
    EXPECT_EQ(readText(dir / "moved"), "result");
    EXPECT_TRUE(fs.syncFolder(*folder));
    EXPECT_TRUE(fs.remove(*folder, "link.png"));
    EXPECT_EQ(readText(dir / "real.png"), "png");
}

TEST_F(LinuxFileSystemTest, RealPathAndTildeExpansion)
{
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "alias").c_str()), 0);
    // Resolved step by step: alias leads to real, .. goes back up to dir, alias leads to real
    // again and . stays there. The result equals dir/real only if dir's own path contains no
    // links.
    EXPECT_EQ(fs.realPath(dir / "alias/../alias/.").value_or(""), dir / "real");
    EXPECT_EQ(fs.realPath(dir / "missing").error().value(), ENOENT);

    // HOME ends in a slash here, so the expected values show that it is dropped for a lone ~ and
    // not doubled before Pictures.
    ScopedEnvironmentVariable home("HOME", dir.path() + "/");
    // A ~ is expanded when it is the whole text or stands right before the first slash; ~root, a
    // later ~ and an empty text stay as they are.
    const struct
    {
        std::string path, expanded;
    } cases[] = {
        {"~", dir.path()},
        {"~/", dir / ""},
        {"~/Pictures/a.png", dir / "Pictures/a.png"},
        {"~root/x", "~root/x"},
        {"a/~", "a/~"},
        {"/abs/~/x", "/abs/~/x"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fs.expandTilde(c.path), c.expanded) << c.path;
}

TEST_F(LinuxFileSystemTest, EnvironmentAndStandardFolders)
{
    ScopedEnvironmentVariable home("HOME", dir.path());
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironmentVariable data("XDG_DATA_HOME", std::nullopt);
    ScopedEnvironmentVariable probe("VELMORA_FS_TEST_PROBE", "");

    // Set but empty is a value of its own, distinct from unset.
    EXPECT_EQ(fs.environmentVariable("VELMORA_FS_TEST_PROBE"), std::optional<std::string>(""));
    EXPECT_EQ(fs.environmentVariable("VELMORA_FS_TEST_UNSET"), std::nullopt);
    EXPECT_EQ(fs.homeFolder().value_or(""), dir.path());

    EXPECT_EQ(fs.userDataFolder().value_or(""), dir / ".local/share");
    ::setenv("XDG_DATA_HOME", "relative/data", 1); // not absolute: ignored
    EXPECT_EQ(fs.userDataFolder().value_or(""), dir / ".local/share");
    ::setenv("XDG_DATA_HOME", "/srv/data/", 1);
    EXPECT_EQ(fs.userDataFolder().value_or(""), "/srv/data");

    // No user-dirs.dirs at all.
    EXPECT_EQ(fs.desktopFolder(), std::nullopt);
    EXPECT_EQ(fs.downloadsFolder(), std::nullopt);

    ASSERT_EQ(::mkdir((dir / ".config").c_str(), 0755), 0);
    // In the second row blanks around the key and = are accepted, an escaped quote becomes a plain
    // one and the closing slash goes. A value that is just $HOME, with or without a slash, counts
    // as no folder, and so does a relative one. Of two lines for one key the last wins, and
    // XDG_DOWNLOAD_DIRS is another key. In the last row $HOMEWORK is not $HOME, and a line without
    // a final newline is still read.
    const struct
    {
        std::string file;
        std::optional<std::string> desktop, downloads;
    } cases[] = {
        {"# xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n",
            dir / "Desktop", dir / "Downloads"},
        {"  XDG_DESKTOP_DIR = \"/data/My \\\"Desk\\\"/\"\nXDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/data/My \"Desk\"",
            std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME\"\nXDG_DOWNLOAD_DIR=\"Downloads\"\nXDG_DOWNLOAD_DIRS=\"/x\"\n",
            std::nullopt, std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/One\"\nXDG_DESKTOP_DIR=\"$HOME/Two\"\n#XDG_DOWNLOAD_DIR=\"/x\"\n",
            dir / "Two", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOMEWORK/x\"\nXDG_DOWNLOAD_DIR=\"$HOME/Down/load\"", std::nullopt,
            dir / "Down/load"},
    };
    for (const auto &c : cases) {
        // Rewriting the file between calls on the same fs shows that its contents are not kept
        // from the call before.
        writeText(dir / ".config/user-dirs.dirs", c.file);
        EXPECT_EQ(fs.desktopFolder(), c.desktop) << c.file;
        EXPECT_EQ(fs.downloadsFolder(), c.downloads) << c.file;
    }

    // XDG_CONFIG_HOME, when absolute, is where the file is looked for.
    ASSERT_EQ(::mkdir((dir / "cfg").c_str(), 0755), 0);
    // The file under .config still holds the last row, which gives no desktop, so Elsewhere can
    // only come from cfg.
    writeText(dir / "cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n");
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    EXPECT_EQ(fs.desktopFolder(), dir / "Elsewhere");
}
