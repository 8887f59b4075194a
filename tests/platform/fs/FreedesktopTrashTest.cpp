/*
 * Checks how LinuxFileSystem puts items in the Trash, finds them again and forgets them, using
 * real files and looking at what is left on disk. An item goes into files/ of some Trash folder
 * while a .trashinfo record of the same name goes into info/; helpers turn one path into the other
 * and parse the record. One fixture points XDG_DATA_HOME into a temporary folder. The fixture
 * derived from it adds a tmpfs, where the choice of Trash folder depends on the mount.
 */
#include "platform/fs/LinuxFileSystem.h"

#include "support/FileContents.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::fs;
using test::readText;
using test::ScopedEnvironmentVariable;
using test::TemporaryFolder;
using test::writeText;

namespace {

// The Path= value of a .trashinfo record; checks the record's whole layout on the way.
std::string recordedPath(const std::string &infoFile)
{
    const std::string record = readText(infoFile);
    static const std::regex layout(
        "\\[Trash Info\\]\nPath=([^\n]+)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n");
    std::smatch match;
    if (!std::regex_match(record, match, layout)) {
        ADD_FAILURE() << "malformed record " << infoFile << ":\n" << record;
        return {};
    }
    // DeletionDate is local time without a zone, and it is now.
    struct tm local = {};
    // A negative value makes mktime work out whether summer time applies. Left at 0, a summer date
    // would be read as standard time and come out an hour off, far beyond the five seconds allowed
    // below.
    local.tm_isdst = -1;
    strptime(match[2].str().c_str(), "%Y-%m-%dT%H:%M:%S", &local);
    EXPECT_LE(std::abs(std::difftime(std::mktime(&local), std::time(nullptr))), 5.0) << record;
    return match[1].str();
}

// Works on the text alone, so it also names records that do not exist: two levels up from
// T/files/x.png is T, which gives T/info/x.png.trashinfo. The argument must be an item directly
// inside files/.
std::string infoFor(const std::string &pathInTrash)
{
    const std::filesystem::path p(pathInTrash);
    return (p.parent_path().parent_path() / "info" / (p.filename().string() + ".trashinfo")).string();
}

// Uses lstat, so a link reports its own mode. The mask keeps the set-id and sticky bits, so
// comparing with 0700 also rules those out; if lstat fails, the zeroed struct yields 0 and such a
// comparison fails.
mode_t permissions(const std::string &path)
{
    struct stat st = {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class HomeTrashTest : public ::testing::Test
{
protected:
    // Makes work but not data/Trash, so the first trash() of a test has to create the Trash folder
    // itself.
    void SetUp() override { std::filesystem::create_directory(work); }

    TemporaryFolder dir;
    std::string work = dir / "work";
    std::string trashRoot = dir / "data/Trash";
    ScopedEnvironmentVariable dataHome {"XDG_DATA_HOME", dir / "data"}; // never the real Trash
    LinuxFileSystem fs;
};

} // namespace

TEST_F(HomeTrashTest, RecordsTheEncodedPathAndMovesTheItemIntoFiles)
{
    // The name holds a space, a percent sign and a two-byte UTF-8 letter. In the record they
    // become %20, %25 and %C3%BC, while the slashes stay as they are and the name under files/ is
    // not encoded at all.
    const std::string original = work + "/a b%\xC3\xBC.png";
    writeText(original, "pixels");

    const auto trashed = fs.trash(original);
    ASSERT_TRUE(trashed) << trashed.error().message();
    EXPECT_EQ(*trashed, trashRoot + "/files/a b%\xC3\xBC.png");
    EXPECT_FALSE(fs.exists(original));
    EXPECT_EQ(readText(*trashed), "pixels");
    EXPECT_EQ(recordedPath(infoFor(*trashed)), work + "/a%20b%25%C3%BC.png");
    EXPECT_EQ(permissions(trashRoot), 0700u);
    EXPECT_EQ(permissions(trashRoot + "/files"), 0700u);
    EXPECT_EQ(permissions(trashRoot + "/info"), 0700u);

    // Once the item has been moved back out, its record goes too.
    ASSERT_TRUE(fs.move(*trashed, original));
    EXPECT_TRUE(fs.forgetTrashedItem(*trashed));
    EXPECT_FALSE(fs.exists(infoFor(*trashed)));
    EXPECT_EQ(fs.forgetTrashedItem(original).error().value(), EINVAL) << "only items of a trash have records";
}

TEST_F(HomeTrashTest, ItemsOfTheSameNameGetFreeNames)
{
    for (const char *folder : {"/one", "/two", "/three"}) {
        std::filesystem::create_directory(work + folder);
        writeText(work + folder + "/x.png", folder);
    }
    // A leftover without a record holds "x 3.png": it is neither replaced nor given a record.
    std::filesystem::create_directories(trashRoot + "/files");
    writeText(trashRoot + "/files/x 3.png", "leftover");

    // The first takes x.png, the second finds that taken and becomes x 2.png. The third passes
    // over both and over x 3.png, which exists in files/ though not in info/, and lands on x
    // 4.png.
    const auto one = fs.trash(work + "/one/x.png");
    const auto two = fs.trash(work + "/two/x.png");
    const auto three = fs.trash(work + "/three/x.png");
    ASSERT_TRUE(one && two && three);
    EXPECT_EQ(*one, trashRoot + "/files/x.png");
    EXPECT_EQ(*two, trashRoot + "/files/x 2.png");
    EXPECT_EQ(*three, trashRoot + "/files/x 4.png");
    EXPECT_EQ(recordedPath(infoFor(*one)), work + "/one/x.png");
    EXPECT_EQ(recordedPath(infoFor(*two)), work + "/two/x.png");
    EXPECT_EQ(recordedPath(infoFor(*three)), work + "/three/x.png");
    EXPECT_EQ(readText(*three), "/three");
    EXPECT_EQ(readText(trashRoot + "/files/x 3.png"), "leftover");
    EXPECT_FALSE(fs.exists(trashRoot + "/info/x 3.png.trashinfo"));
}

// File names on Linux are commonly limited to 255 bytes, and .trashinfo takes 10 of them, so an
// entry may have at most 245. With .png kept, 241 remain for the stem; its letters are two bytes
// wide, so the cut falls at 240. The record's name is then 240 + 4 + 10 = 254 bytes.
TEST_F(HomeTrashTest, LongNamesAreShortenedToLeaveRoomForTheRecord)
{
    std::string stem;
    for (int i = 0; i < 123; ++i)
        stem += "\xC3\xA9"; // é: 246 bytes
    const std::string original = work + "/" + stem + ".png"; // 250 bytes, a legal name
    writeText(original, "long");

    const auto trashed = fs.trash(original);
    ASSERT_TRUE(trashed) << trashed.error().message();
    const std::string entry = std::filesystem::path(*trashed).filename().string();
    EXPECT_EQ(entry, stem.substr(0, 240) + ".png") << "cut between characters, extension kept";
    EXPECT_EQ(readText(*trashed), "long");
    // The recorded path is not shortened: one slash, 246 bytes written as three characters each,
    // and the 4 of .png make 743 characters after work. This counts on work itself needing no
    // encoding.
    EXPECT_EQ(recordedPath(infoFor(*trashed)).size(), work.size() + 1 + 246 * 3 + 4);
}

TEST_F(HomeTrashTest, AMissingItemLeavesNoRecord)
{
    EXPECT_EQ(fs.trash(work + "/missing.png").error().value(), ENOENT);
    EXPECT_EQ(fs.trash(dir / "no/such/folder/x.png").error().value(), ENOENT);
    EXPECT_FALSE(fs.exists(trashRoot + "/info/missing.png.trashinfo"));
}

namespace {

// Reduces the entries to sorted pairs of item path and whether the item is there, so comparisons
// do not depend on the order in which a folder is read. A failed Result comes out as an empty
// list.
std::vector<std::pair<std::string, bool>> listed(const Result<std::vector<TrashEntry>> &entries)
{
    std::vector<std::pair<std::string, bool>> items;
    for (const TrashEntry &entry : entries.value_or(std::vector<TrashEntry> {}))
        items.emplace_back(entry.itemPath, entry.hasItem);
    std::sort(items.begin(), items.end());
    return items;
}

} // namespace

// What went to the Trash from one path, found again by its records - also a record whose item
// never arrived.
TEST_F(HomeTrashTest, EntriesOfAPathAreTheItemsAndOrphanRecordsNamingIt)
{
    EXPECT_EQ(listed(fs.trashEntries(work + "/x.png")), (std::vector<std::pair<std::string, bool>> {}))
        << "no Trash yet";
    for (const char *folder : {"/one", "/two"}) {
        std::filesystem::create_directory(work + folder);
        writeText(work + folder + "/x.png", folder);
    }
    const auto one = fs.trash(work + "/one/x.png");
    const auto two = fs.trash(work + "/two/x.png");
    writeText(work + "/one/x.png", "again");
    const auto again = fs.trash(work + "/one/x.png");
    ASSERT_TRUE(one && two && again);
    // A move to the Trash cut short after its record was written.
    writeText(trashRoot + "/info/x 9.png.trashinfo",
        "[Trash Info]\nPath=" + work + "/one/x.png\nDeletionDate=2026-01-01T00:00:00\n");

    std::vector<std::pair<std::string, bool>> fromOne {
        {*one, true}, {*again, true}, {trashRoot + "/files/x 9.png", false}};
    std::sort(fromOne.begin(), fromOne.end());
    EXPECT_EQ(listed(fs.trashEntries(work + "/one/x.png")), fromOne);
    EXPECT_EQ(listed(fs.trashEntries(work + "/two/x.png")),
        (std::vector<std::pair<std::string, bool>> {{*two, true}}));
    EXPECT_TRUE(fs.forgetTrashedItem(trashRoot + "/files/x 9.png")) << "an orphan record can be dropped";
    EXPECT_EQ(listed(fs.trashEntries(work + "/one/x.png")).size(), 2u);

    // Records cut short while they were written: nothing yet, or a beginning of the record for
    // this path. A beginning that names another path, or any record with an item, is not one.
    writeText(trashRoot + "/info/x 7.png.trashinfo", "");
    writeText(trashRoot + "/info/x 8.png.trashinfo", "[Trash Info]\nPath=" + work.substr(0, 10));
    writeText(trashRoot + "/info/x 6.png.trashinfo", "[Trash Info]\nPath=/elsewhere");
    // The same beginning of a record as for x 8.png, but with an item present. That alone keeps it
    // out of the list expected below.
    writeText(trashRoot + "/files/x 5.png", "someone's");
    writeText(trashRoot + "/info/x 5.png.trashinfo", "[Trash Info]\nPath=" + work.substr(0, 10));
    // Of the records just written, x 7.png is empty and x 8.png stops inside a path that
    // /two/x.png could still complete, so both count as orphans. x 6.png has already departed from
    // that path.
    EXPECT_EQ(listed(fs.trashEntries(work + "/two/x.png")),
        (std::vector<std::pair<std::string, bool>> {{trashRoot + "/files/x 2.png", true},
            {trashRoot + "/files/x 7.png", false}, {trashRoot + "/files/x 8.png", false}}));
}

namespace {

// Items on another file system: a tmpfs mounted for the test (root may mount; elsewhere the
// cases are skipped).
class TopdirTrashTest : public HomeTrashTest
{
protected:
    // The base comes first because it makes work. GTEST_SKIP in SetUp keeps the test body from
    // running, but TearDown still runs; top is noted only after a successful mount, so there is
    // then nothing to unmount.
    void SetUp() override
    {
        HomeTrashTest::SetUp();
        std::filesystem::create_directory(top);
        if (::mount("tmpfs", top.c_str(), "tmpfs", 0, "size=8m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        m_mounted.push_back(top);
    }

    // Unmounts newest first, because a bind mount lies inside top. MNT_DETACH takes a mount out of
    // the tree even while it is in use. This runs before the members are destroyed, so the
    // unmounting comes before dir's own end.
    void TearDown() override
    {
        for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }

    void bindMount(const std::string &from, const std::string &to)
    {
        ASSERT_EQ(::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        m_mounted.push_back(to);
    }

    void emptyTop()
    {
        for (const auto &entry : std::filesystem::directory_iterator(top))
            std::filesystem::remove_all(entry.path());
    }

    std::string top = dir / "mnt";
    std::string uid = std::to_string(::geteuid());

private:
    std::vector<std::string> m_mounted;
};

} // namespace

TEST_F(TopdirTrashTest, UsesTheFileSystemsOwnTrashWithRelativePaths)
{
    std::filesystem::create_directory(top + "/sub");
    writeText(top + "/sub/f.png", "on tmpfs");

    const auto trashed = fs.trash(top + "/sub/f.png");
    ASSERT_TRUE(trashed) << trashed.error().message();
    const std::string root = top + "/.Trash-" + uid;
    EXPECT_EQ(*trashed, root + "/files/f.png");
    EXPECT_EQ(readText(*trashed), "on tmpfs");
    // The path is relative to the top of the mount, not to the Trash folder, so the record still
    // holds if the file system is mounted elsewhere.
    EXPECT_EQ(recordedPath(infoFor(*trashed)), "sub/f.png");
    EXPECT_EQ(permissions(root), 0700u);
    EXPECT_FALSE(fs.exists(trashRoot)) << "the home trash is not touched";
    EXPECT_EQ(listed(fs.trashEntries(top + "/sub/f.png")),
        (std::vector<std::pair<std::string, bool>> {{*trashed, true}}));

    // Nothing is ever copied between file systems.
    writeText(top + "/g.png", "stays");
    EXPECT_EQ(fs.move(top + "/g.png", work + "/g.png").error().value(), EXDEV);
    EXPECT_EQ(readText(top + "/g.png"), "stays");

    // With the home trash on this file system, it serves the file system's items (absolute paths).
    ScopedEnvironmentVariable dataOnTop("XDG_DATA_HOME", top + "/data");
    const auto home = fs.trash(top + "/g.png");
    ASSERT_TRUE(home) << home.error().message();
    EXPECT_EQ(*home, top + "/data/Trash/files/g.png");
    EXPECT_EQ(recordedPath(infoFor(*home)), top + "/g.png");
}

TEST_F(TopdirTrashTest, SharedTrashCountsOnlyAsARealStickyFolder)
{
    const struct
    {
        const char *setup;
        std::string expectedRoot;
    } cases[] = {
        {"sticky", top + "/.Trash/" + uid},
        {"not sticky", top + "/.Trash-" + uid},
        {"link to sticky", top + "/.Trash-" + uid},
        {"plain file", top + "/.Trash-" + uid},
        {"sticky, owned by someone else", top + "/.Trash-" + uid},
    };
    for (const auto &c : cases) {
        emptyTop();
        const std::string shared = top + "/.Trash";
        const std::string setup = c.setup;
        // starts_with matches two cases, the plain sticky one and the one with a foreign owner,
        // which differs only in the chown below.
        if (setup.starts_with("sticky") || setup == "not sticky") {
            ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
            ASSERT_EQ(::chmod(shared.c_str(), setup.starts_with("sticky") ? 01777 : 0777), 0);
            if (setup.ends_with("someone else")) {
                ASSERT_EQ(::chown(shared.c_str(), 12345, 12345), 0);
            }
        } else if (setup == "link to sticky") {
            // The target is itself a real sticky folder, so being reached through a link is all
            // that rules it out.
            ASSERT_EQ(::mkdir((top + "/elsewhere").c_str(), 0777), 0);
            ASSERT_EQ(::chmod((top + "/elsewhere").c_str(), 01777), 0);
            ASSERT_EQ(::symlink((top + "/elsewhere").c_str(), shared.c_str()), 0);
        } else {
            writeText(shared, "not a folder");
        }
        writeText(top + "/f.png", c.setup);

        const auto trashed = fs.trash(top + "/f.png");
        ASSERT_TRUE(trashed) << c.setup << ": " << trashed.error().message();
        EXPECT_EQ(*trashed, c.expectedRoot + "/files/f.png") << c.setup;
        EXPECT_EQ(recordedPath(infoFor(*trashed)), "f.png") << c.setup;
    }
}

TEST_F(TopdirTrashTest, RefusesWhereNoTrashCanBeUsed)
{
    const std::string own = top + "/.Trash-" + uid;
    // The read-only case has to stay last: after the remount emptyTop() could no longer delete
    // anything, nor could the next f.png be written.
    const struct
    {
        const char *setup;
        int error;
    } cases[] = {
        {"owned by someone else", EPERM},
        {"a link to our folder", EPERM},
        {"read-only file system", EROFS},
    };
    for (const auto &c : cases) {
        emptyTop();
        writeText(top + "/f.png", "keep me");
        const std::string setup = c.setup;
        if (setup == "owned by someone else") {
            ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
            ASSERT_EQ(::chown(own.c_str(), 12345, 12345), 0);
        } else if (setup == "a link to our folder") {
            ASSERT_EQ(::mkdir((top + "/mine").c_str(), 0700), 0);
            ASSERT_EQ(::symlink((top + "/mine").c_str(), own.c_str()), 0);
        } else {
            ASSERT_EQ(::mount(nullptr, top.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        }

        const auto trashed = fs.trash(top + "/f.png");
        ASSERT_FALSE(trashed) << c.setup;
        EXPECT_EQ(trashed.error().value(), c.error) << c.setup << ": " << trashed.error().message();
        EXPECT_EQ(readText(top + "/f.png"), "keep me") << c.setup;
    }
}

TEST_F(TopdirTrashTest, ABindMountIsItsOwnTopDirectory)
{
    // The same file system mounted a second time: a rename cannot cross into the first mount, so
    // the trash must be made at the bind mount's own top.
    std::filesystem::create_directories(top + "/source/deep");
    std::filesystem::create_directories(top + "/view");
    // The bind comes before the write, so f.png is created through the view. Both mounts report
    // the same device number, which therefore cannot tell them apart. The recorded path,
    // deep/f.png, is relative to top/view.
    bindMount(top + "/source", top + "/view");
    writeText(top + "/view/deep/f.png", "bound");

    const auto trashed = fs.trash(top + "/view/deep/f.png");
    ASSERT_TRUE(trashed) << trashed.error().message();
    EXPECT_EQ(*trashed, top + "/view/.Trash-" + uid + "/files/f.png");
    EXPECT_EQ(recordedPath(infoFor(*trashed)), "deep/f.png");
}
