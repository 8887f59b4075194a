/*
 * Tests the file system wrapper that other tests use to provoke errors. It passes calls on to real
 * files, records them in order, and answers chosen ones with an error code instead of doing them.
 * Faults are chosen by operation and occurrence, by call index, by predicate or for good.
 */
#include "support/FaultInjectingFileSystem.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace velmora;
using namespace velmora::fs;
using Operation = FaultInjectingFileSystem::Operation;
using test::bytesOf;

TEST(FaultInjectingFileSystem, FailsTheChosenOccurrenceWithoutDoingIt)
{
    test::TemporaryFolder dir;
    FaultInjectingFileSystem fs;
    ASSERT_TRUE(fs.writeFile(dir / "a", bytesOf("a")));
    ASSERT_TRUE(fs.writeFile(dir / "b", bytesOf("b")));
    // Only moves count towards the 2, not the two writes before: the first move succeeds, the
    // second fails and the third succeeds.
    fs.failOn(Operation::move, ENOSPC, 2);

    EXPECT_TRUE(fs.move(dir / "a", dir / "a2"));
    const Status failed = fs.move(dir / "b", dir / "b2");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "No space left on device");
    EXPECT_TRUE(fs.exists(dir / "b")) << "a failed call does nothing";
    EXPECT_FALSE(fs.exists(dir / "b2"));
    EXPECT_TRUE(fs.move(dir / "b", dir / "b2")) << "the fault is spent";

    const auto calls = fs.calls();
    // Two writes, three moves and two exists queries; queries and failed calls are recorded too,
    // so index 3 is the failed move.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[3].operation, Operation::move);
    EXPECT_EQ(calls[3].path, dir / "b");
    EXPECT_EQ(calls[3].target, dir / "b2");
    EXPECT_EQ(calls[3].injectedError, ENOSPC);
    EXPECT_EQ(calls[2].injectedError, 0);
}

TEST(FaultInjectingFileSystem, FailsByIndexByPredicateOrAlways)
{
    test::TemporaryFolder dir;
    FaultInjectingFileSystem fs;
    const std::string temporary = dir / ".velmora-1.tmp";

    // Each call of a recorded run can be failed in turn by its index.
    fs.failCall(1, EIO);
    // Indexes start at 0: this is call 0, the failing write is call 1 and its repetition is call
    // 2.
    EXPECT_TRUE(fs.createFolder(dir / "velmed"));
    EXPECT_EQ(fs.writeFile(temporary, bytesOf("x")).error().value(), EIO);
    EXPECT_TRUE(fs.writeFile(temporary, bytesOf("x")));

    // Unlike a fault by index, the predicate stays in force until clearFaults() and applies to all
    // operations on that path.
    fs.failWhen([&](const FaultInjectingFileSystem::Call &call) { return call.path == temporary; }, EACCES);
    EXPECT_EQ(fs.setExtendedAttribute(temporary, "user.test", "1").error().value(), EACCES);
    EXPECT_FALSE(fs.exists(temporary)) << "a failing query answers as the failing system call would";
    EXPECT_TRUE(fs.exists(dir / "velmed"));
    fs.clearFaults();
    EXPECT_TRUE(fs.exists(temporary));

    fs.failAlways(Operation::trash, EXDEV);
    // Asked twice to show that this fault is not used up.
    EXPECT_EQ(fs.trash(temporary).error().value(), EXDEV);
    EXPECT_EQ(fs.trash(temporary).error().value(), EXDEV);
    EXPECT_TRUE(fs.exists(temporary));

    fs.clearCalls();
    EXPECT_TRUE(fs.calls().empty());
    EXPECT_EQ(FaultInjectingFileSystem::name(Operation::setDates), "setDates");
}
