// The hold on the data folder: one holder at a time, the next one told who holds it, gone with the
// holder; made private to the user whatever the umask.
#include "app/DataFolderLock.h"

#include "support/FaultInjectingFileSystem.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using velmora::DataFolderLock;
using Status = DataFolderLock::Status;

namespace {

unsigned permissionsOf(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(DataFolderLockTest, OneHolderAtATimeAndTheNextIsToldWho)
{
    velmora::test::TemporaryFolder root;
    const std::string folder = root / "share/Velmora";
    const QString name = QString::fromStdString(folder);
    const mode_t umaskBefore = ::umask(0);
    auto first = std::make_unique<DataFolderLock>(name);
    ::umask(umaskBefore);
    ASSERT_EQ(first->status(), Status::held) << first->error().message();
    EXPECT_EQ(permissionsOf(folder), 0700u);
    EXPECT_EQ(permissionsOf(folder + "/velmora.lock"), 0600u);
    EXPECT_EQ(velmora::test::readText(folder + "/velmora.lock"), std::to_string(::getpid()) + "\n");

    // flock() holds per open file, so a second hold from this process is turned away like another
    // process's would be.
    {
        const DataFolderLock second(name);
        EXPECT_EQ(second.status(), Status::heldElsewhere);
        EXPECT_EQ(second.owner(), ::getpid());
    }
    first.reset();
    const DataFolderLock third(name);
    EXPECT_EQ(third.status(), Status::held);

    // A folder that cannot be made is no lock at all, and says why.
    velmora::fs::FaultInjectingFileSystem fileSystem;
    fileSystem.failAlways(velmora::fs::FaultInjectingFileSystem::Operation::createPrivateFolder, EROFS);
    const DataFolderLock unavailable(QString::fromStdString(root / "elsewhere"), fileSystem);
    EXPECT_EQ(unavailable.status(), Status::unavailable);
    EXPECT_EQ(unavailable.error(), std::errc::read_only_file_system);
}

} // namespace
