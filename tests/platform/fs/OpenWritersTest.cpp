// Whether a file is still being written: open writers (seen through a lease and through the
// process table, each with a real writer in a process of its own), holes, and reading a file's
// beginning without moving its descriptor.
#include "platform/fs/OpenWriters.h"
#include "platform/fs/LinuxFileSystem.h"

#include "support/FileContents.h"
#include "support/TemporaryFolder.h"
#include "support/WriterProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::fs;
using test::TemporaryFolder;
using test::WriterProcess;
using Step = WriterProcess::Step;

namespace {

class OpenWritersTest : public ::testing::Test
{
protected:
    FileDescriptor open(const std::string &name)
    {
        auto folder = fs.openFolder(dir.path());
        EXPECT_TRUE(folder);
        auto file = fs.openFile(*folder, name);
        EXPECT_TRUE(file) << name;
        return file ? std::move(*file) : FileDescriptor();
    }

    LinuxFileSystem fs;
    TemporaryFolder dir;
};

} // namespace

// Both ways must tell a file held open by another process's writer from one that nobody writes
// to, and the first must always be available to its owner (the tests run as the file's owner,
// or as root).
TEST_F(OpenWritersTest, AWriterInAnotherProcessIsSeenUntilItCloses)
{
    test::writeText(dir / "x.png", "image");
    {
        const FileDescriptor file = open("x.png");
        EXPECT_EQ(OpenWriters::byLease(file.fd()), std::optional<bool>(false));
        EXPECT_FALSE(OpenWriters::inProcessTable(file.fd()));
        EXPECT_EQ(fs.isOpenForWriting(file), Result<bool>(false));
    }

    WriterProcess writer(dir / "x.png", {Step::holdOpen(), Step::close()}, 0);
    ASSERT_TRUE(writer.waitForSteps(0));
    {
        const FileDescriptor file = open("x.png");
        EXPECT_EQ(OpenWriters::byLease(file.fd()), std::optional<bool>(true));
        EXPECT_TRUE(OpenWriters::inProcessTable(file.fd()));
        EXPECT_EQ(fs.isOpenForWriting(file), Result<bool>(true));
    }

    writer.release();
    ASSERT_TRUE(writer.waitForExit());
    const FileDescriptor file = open("x.png");
    EXPECT_EQ(OpenWriters::byLease(file.fd()), std::optional<bool>(false));
    EXPECT_FALSE(OpenWriters::inProcessTable(file.fd()));
}

TEST_F(OpenWritersTest, ReadersAndOtherFilesAreNoWriters)
{
    test::writeText(dir / "x.png", "image");
    test::writeText(dir / "other.png", "other");
    const int reader = ::open((dir / "x.png").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    WriterProcess writer(dir / "other.png", {Step::holdOpen(), Step::close()}, 0);
    ASSERT_TRUE(writer.waitForSteps(0));

    const FileDescriptor file = open("x.png");
    EXPECT_EQ(OpenWriters::byLease(file.fd()), std::optional<bool>(false));
    EXPECT_FALSE(OpenWriters::inProcessTable(file.fd()));
    ::close(reader);
    writer.release();
    EXPECT_TRUE(writer.waitForExit());
}

// A downloader that renames its file into place before it has finished: the process table knows
// the open file by its new name.
TEST_F(OpenWritersTest, AFileRenamedWhileOpenIsStillSeenByItsNewName)
{
    WriterProcess writer(dir / "x.png.part",
        {Step::write(0, {1, 2, 3}), Step::rename(dir / "x.png"), Step::holdOpen(), Step::close()});
    ASSERT_TRUE(writer.waitForSteps(2));

    const FileDescriptor file = open("x.png");
    EXPECT_TRUE(OpenWriters::inProcessTable(file.fd()));
    EXPECT_EQ(OpenWriters::byLease(file.fd()), std::optional<bool>(true));
    writer.release();
    EXPECT_TRUE(writer.waitForExit());
}

TEST_F(OpenWritersTest, HolesBeforeTheEndMeanNotComplete)
{
    {
        WriterProcess whole(
            dir / "whole.png", {Step::write(0, std::vector<std::uint8_t>(100'000, 7)), Step::close()});
        ASSERT_TRUE(whole.waitForExit());
        // The size set first and the end written first: the beginning is a hole.
        WriterProcess holey(dir / "holey.png",
            {Step::resize(1 << 20), Step::write((1 << 20) - 4096, std::vector<std::uint8_t>(4096, 7)),
                Step::close()});
        ASSERT_TRUE(holey.waitForExit());
        // Written at the start, the size set beyond: the end is a hole.
        WriterProcess tail(dir / "tail.png",
            {Step::write(0, std::vector<std::uint8_t>(4096, 7)), Step::resize(1 << 20), Step::close()});
        ASSERT_TRUE(tail.waitForExit());
    }
    EXPECT_EQ(fs.hasHoles(open("whole.png")), Result<bool>(false));
    EXPECT_EQ(fs.hasHoles(open("holey.png")), Result<bool>(true));
    EXPECT_EQ(fs.hasHoles(open("tail.png")), Result<bool>(true));
    test::writeText(dir / "empty.png", "");
    EXPECT_EQ(fs.hasHoles(open("empty.png")), Result<bool>(false));

    // Looking for holes leaves the descriptor where it was.
    const FileDescriptor file = open("whole.png");
    ASSERT_TRUE(fs.hasHoles(file));
    const auto bytes = fs.readFile(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 100'000u);
}

TEST_F(OpenWritersTest, ReadAtReadsPartOfAFileAndLeavesTheDescriptorAlone)
{
    test::writeText(dir / "x.png", "0123456789");
    const FileDescriptor file = open("x.png");
    EXPECT_EQ(fs.readAt(file, 2, 3).value_or(std::vector<std::uint8_t> {}),
        (std::vector<std::uint8_t> {'2', '3', '4'}));
    EXPECT_EQ(fs.readAt(file, 8, 4096).value_or(std::vector<std::uint8_t> {}).size(), 2u);
    EXPECT_EQ(fs.readAt(file, 20, 4).value_or(std::vector<std::uint8_t> {1}).size(), 0u);
    EXPECT_EQ(fs.readFile(file).value_or(std::vector<std::uint8_t> {}).size(), 10u);
}
