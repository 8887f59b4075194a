// The mount table: where a path's file system is mounted, and word of every change. The mounts
// are made in a mount namespace of a user namespace of a child process, so the machine's own
// table is never touched; where no such namespace can be had, the test is skipped.
#include "platform/fs/MountTable.h"

#include "support/OwnNamespaces.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace velmora;
using fs::MountTable;

namespace {

bool reportsChange(const MountTable &table, int milliseconds)
{
    pollfd ready {table.fd(), POLLPRI, 0};
    return ::poll(&ready, 1, milliseconds) == 1 && (ready.revents & POLLPRI);
}

// In the child: 0 when everything held, else the failed check.
int checkMounts(const std::string &folder)
{
    if (!test::enterOwnNamespaces(true))
        return test::namespaceUnavailable;
    MountTable table;
    if (!table.isOpen())
        return 1;
    if (reportsChange(table, 0))
        return 2; // nothing has changed yet
    if (::mount("none", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
        return test::namespaceUnavailable;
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
    const int status = test::exitStatusOf([&] { return checkMounts(dir.path()); });
    if (status == test::namespaceUnavailable)
        GTEST_SKIP() << "no user and mount namespace to mount in";
    EXPECT_EQ(status, 0) << "1: not open, 2: a change before any, 3: the mount not reported, "
                            "4: reported twice, 5: wrong mount point, 6: the unmount not "
                            "reported, 7: still a mount point";
}
