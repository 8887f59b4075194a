// The mount table: where a path's file system is mounted, and word of every change. The mounts
// are made in a mount namespace of a user namespace of a child process, so the machine's own
// table is never touched; where no such namespace can be had, the test is skipped.
#include "platform/fs/MountTable.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using fs::MountTable;

namespace {

bool writeText(const char *path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

bool reportsChange(const MountTable &table, int milliseconds)
{
    pollfd ready {table.fd(), POLLPRI, 0};
    return ::poll(&ready, 1, milliseconds) == 1 && (ready.revents & POLLPRI);
}

// In the child: 77 when no namespace can be had, 0 when everything held, else the failed check.
int checkMounts(const std::string &folder)
{
    const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeText("/proc/self/setgroups", "deny")
        || !writeText("/proc/self/uid_map", uid + " " + uid + " 1")
        || !writeText("/proc/self/gid_map", gid + " " + gid + " 1")
        || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return 77;
    MountTable table;
    if (!table.isOpen())
        return 1;
    if (reportsChange(table, 0))
        return 2; // nothing has changed yet
    if (::mount("none", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
        return 77;
    if (!reportsChange(table, 1000))
        return 3;
    if (reportsChange(table, 0))
        return 4; // once per change
    if (MountTable::mountPointOf(folder + "/inside") != folder || MountTable::mountPointOf(folder) != folder)
        return 5;
    if (::umount(folder.c_str()) != 0 || !reportsChange(table, 1000))
        return 6;
    return MountTable::mountPointOf(folder) != folder ? 0 : 7;
}

} // namespace

TEST(MountTable, ReportsEachChangeOnceAndKnowsWhereAPathIsMounted)
{
    test::TemporaryFolder dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(checkMounts(dir.path()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no user and mount namespace to mount in";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not open, 2: a change before any, 3: the mount not reported, "
                                         "4: reported twice, 5: wrong mount point, 6: the unmount not "
                                         "reported, 7: still a mount point";
}
