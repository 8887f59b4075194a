// Fault injection: every file-system call a placement or a restore makes is failed in turn, with
// each of the errors a full disk, a read-only folder, a broken disk, a name taken meanwhile or
// another volume would give. Whatever fails, the original stays where it was (or in the Trash,
// listed there), no temporary file is left and nothing half-written carries a final name.
#include "pipeline/FileProcessor.h"

#include "pipeline/FileProcessorTestSupport.h"
#include "pipeline/ProcessedMarker.h"
#include "support/FaultInjectingFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace velmora;
using namespace velmora::test;
namespace stdfs = std::filesystem;
using Operation = fs::FaultInjectingFileSystem::Operation;

namespace {

constexpr int injectedErrors[] = {ENOSPC, EACCES, EIO, EEXIST, EXDEV};
constexpr OutputBehavior behaviors[] = {
    OutputBehavior::replaceOriginal, OutputBehavior::suffix, OutputBehavior::subfolder};

std::string errorText(int error)
{
    return std::error_code(error, std::system_category()).message();
}

// One file x.png in a fresh sandbox, and a processor whose every file operation goes through the
// fault-injecting double; the engine answers a fixed PNG.
struct Trial
{
    explicit Trial(OutputBehavior behavior)
        : behavior(behavior)
    {
        writeBytes(original, originalBytes);
        processor.setCompressor([this](std::span<const std::uint8_t>, const CompressionOptions &) {
            return ImageCompressor::Result(
                CompressionResult {resultBytes, ImageFormat::png, ImageFormat::png, 16, 16});
        });
    }

    ProcessingOutcome process()
    {
        return processor.processNow(
            original, FolderRule {.minimumFileSizeKB = 0, .ignorePatterns = {}, .outputBehavior = behavior});
    }

    std::string expectedOutput() const
    {
        switch (behavior) {
        case OutputBehavior::replaceOriginal:
            return original;
        case OutputBehavior::subfolder:
            return sandbox.photos() + "/velmed/x.png";
        case OutputBehavior::suffix:
            break;
        }
        return sandbox.photos() + "/x-min.png";
    }

    void expectNoTemporaries() const
    {
        EXPECT_EQ(temporariesIn(sandbox.photos()), std::vector<std::string> {});
        EXPECT_EQ(temporariesIn(sandbox.photos() + "/velmed"), std::vector<std::string> {});
    }

    // The original is in its place, and nothing else is: no output and nothing in the Trash.
    void expectUntouched() const
    {
        EXPECT_EQ(readBytes(original), originalBytes);
        std::vector<std::string> names = namesIn(sandbox.photos());
        std::erase(names, "velmed"); // may have been created before the failure
        EXPECT_EQ(names, std::vector<std::string> {"x.png"});
        EXPECT_EQ(namesIn(sandbox.photos() + "/velmed"), std::vector<std::string> {});
        EXPECT_EQ(namesIn(sandbox.trashFiles()), std::vector<std::string> {});
        EXPECT_EQ(namesIn(sandbox.trashInfo()), std::vector<std::string> {});
    }

    void expectInTrash(const std::string &pathInTrash) const
    {
        EXPECT_EQ(readBytes(pathInTrash), originalBytes);
        EXPECT_TRUE(stdfs::exists(sandbox.infoFor(pathInTrash))) << "the Trash must list it";
    }

    const OutputBehavior behavior;
    Sandbox sandbox;
    fs::FaultInjectingFileSystem fileSystem;
    FileProcessor processor {{}, fileSystem};
    const std::string original = sandbox.photos() + "/x.png";
    const Bytes originalBytes = imageLike(50'000, 0x33);
    const Bytes resultBytes = noisyPNG(24, 24);
};

enum class Expected { failed, compressed, unreadable, changed };

// What processing answers when the call at `index` of a successful run fails, `finalMove` being
// the index of the move that gives the result its name. Up to the read, every call is the file's
// opening and reading, and makes it unreadable (only the marker query does not: a failed query
// finds no marker, and neither do the checks for a writer and for holes: one that cannot be made
// finds none). The calls whose result the placement needs end it with that error. A source
// whose version cannot be confirmed - before the result's move, or in the Trash (whose folder is
// opened for that) - counts as changed: the result is dropped and the original stays. After the
// move, a failed confirmation only leaves the original unmarked. The marker, permission, date
// and sync calls are best effort, and a failed existence check only makes the name look free to a
// move that never replaces.
Expected whenFailing(const std::vector<fs::FaultInjectingFileSystem::Call> &calls, std::size_t index)
{
    const auto indexOf = [&](Operation operation) {
        return std::find_if(calls.begin(), calls.end(), [&](const auto &c) {
            return c.operation == operation;
        }) - calls.begin();
    };
    const auto read = static_cast<std::size_t>(indexOf(Operation::readFile));
    const auto finalMove = static_cast<std::size_t>(indexOf(Operation::move));
    const Operation operation = calls[index].operation;
    // Whether a writer holds the file or it has holes: a check that cannot be made says no.
    if (operation == Operation::isOpenForWriting || operation == Operation::hasHoles)
        return Expected::compressed;
    if (index <= read)
        return operation == Operation::extendedAttributeSize ? Expected::compressed : Expected::unreadable;
    switch (operation) {
    case Operation::openSubfolder:
    case Operation::createFile:
    case Operation::writeFile:
    case Operation::trash:
    case Operation::move:
        return Expected::failed;
    case Operation::openFolder:
        return Expected::changed;
    case Operation::statusAt:
        return index < finalMove ? Expected::changed : Expected::compressed;
    default:
        return Expected::compressed;
    }
}

TEST(FileProcessorFaultTest, NoFailingCallOfAPlacementLosesTheOriginalOrLeavesAPartialFile)
{
    for (const OutputBehavior behavior : behaviors) {
        std::vector<fs::FaultInjectingFileSystem::Call> calls;
        {
            Trial recording(behavior);
            ASSERT_TRUE(recording.process().compressed());
            calls = recording.fileSystem.calls();
        }
        for (std::size_t index = 0; index < calls.size(); ++index) {
            for (const int error : injectedErrors) {
                const std::string operation(fs::FaultInjectingFileSystem::name(calls[index].operation));
                SCOPED_TRACE(std::string(behavior.rawValue()) + ": call " + std::to_string(index) + " ("
                    + operation + " " + calls[index].path + ") fails with " + errorText(error));
                Trial trial(behavior);
                trial.fileSystem.failCall(index, error);

                const ProcessingOutcome outcome = trial.process();

                trial.expectNoTemporaries();
                switch (whenFailing(calls, index)) {
                case Expected::failed:
                    ASSERT_TRUE(outcome.failed());
                    EXPECT_EQ(outcome.failed()->message.toStdString(),
                        "Couldn't save the compressed x.png: " + errorText(error));
                    trial.expectUntouched();
                    EXPECT_FALSE(ProcessedMarker::isMarked(trial.original));
                    break;
                case Expected::unreadable:
                case Expected::changed:
                    ASSERT_TRUE(outcome.skipped());
                    EXPECT_EQ(outcome.skipped()->reason,
                        whenFailing(calls, index) == Expected::changed ? SkipReason::sourceChanged
                                                                       : SkipReason::unreadable);
                    trial.expectUntouched();
                    EXPECT_FALSE(ProcessedMarker::isMarked(trial.original));
                    break;
                case Expected::compressed: {
                    ASSERT_TRUE(outcome.compressed());
                    const ActivityRecord &record = outcome.compressed()->record;
                    EXPECT_EQ(record.outputPath, trial.expectedOutput());
                    EXPECT_EQ(readBytes(trial.expectedOutput()), trial.resultBytes);
                    if (behavior == OutputBehavior::replaceOriginal) {
                        ASSERT_TRUE(record.backupPath);
                        trial.expectInTrash(*record.backupPath);
                    } else {
                        EXPECT_EQ(readBytes(trial.original), trial.originalBytes);
                    }
                    break;
                }
                }
            }
        }
    }
}

TEST(FileProcessorFaultTest, AnOriginalThatCannotComeBackStaysListedInTheTrash)
{
    Trial trial(OutputBehavior::replaceOriginal);
    trial.fileSystem.failWhen([](const auto &call) { return call.operation == Operation::move; }, EIO);

    const ProcessingOutcome outcome = trial.process();

    ASSERT_TRUE(outcome.failed());
    EXPECT_EQ(
        outcome.failed()->message.toStdString(), "Couldn't save the compressed x.png: " + errorText(EIO));
    trial.expectNoTemporaries();
    EXPECT_EQ(namesIn(trial.sandbox.photos()), std::vector<std::string> {});
    const std::vector<std::string> trashed = namesIn(trial.sandbox.trashFiles());
    ASSERT_EQ(trashed.size(), 1u);
    trial.expectInTrash(trial.sandbox.trashFiles() + "/" + trashed[0]);
}

// Without its journal entry a crash could leave a replaced original in the Trash with no result
// in place, so a placement that replaces goes no further; one beside the original goes on.
TEST(FileProcessorFaultTest, AJournalThatCannotBeWrittenStopsReplacingOnly)
{
    for (const OutputBehavior behavior : behaviors) {
        for (const int error : {ENOSPC, EACCES, EIO}) {
            SCOPED_TRACE(std::string(behavior.rawValue()) + ": " + errorText(error));
            Trial trial(behavior);
            const std::string journal = trial.sandbox.root() + "/data/Velmora/placements";
            FileProcessor journaling({}, trial.fileSystem, nullptr, journal);
            journaling.setCompressor([&](std::span<const std::uint8_t>, const CompressionOptions &) {
                return ImageCompressor::Result(
                    CompressionResult {trial.resultBytes, ImageFormat::png, ImageFormat::png, 16, 16});
            });
            trial.fileSystem.failWhen(
                [&](const auto &call) { return call.path.starts_with(journal); }, error);

            const ProcessingOutcome outcome = journaling.processNow(trial.original,
                FolderRule {.minimumFileSizeKB = 0, .ignorePatterns = {}, .outputBehavior = behavior});

            trial.expectNoTemporaries();
            EXPECT_EQ(namesIn(journal), std::vector<std::string> {});
            if (behavior == OutputBehavior::replaceOriginal) {
                ASSERT_TRUE(outcome.failed());
                EXPECT_EQ(outcome.failed()->message.toStdString(),
                    "Couldn't save the compressed x.png: " + errorText(error));
                trial.expectUntouched();
            } else {
                ASSERT_TRUE(outcome.compressed());
                EXPECT_EQ(readBytes(trial.expectedOutput()), trial.resultBytes);
            }
        }
    }
}

TEST(FileProcessorFaultTest, NoFailingCallOfARestoreLosesTheOriginal)
{
    for (const OutputBehavior behavior : behaviors) {
        // Each trial undoes a placement of its own.
        const auto placed = [&](Trial &trial) {
            const ProcessingOutcome outcome = trial.process();
            EXPECT_TRUE(outcome.compressed());
            trial.fileSystem.clearCalls();
            return outcome.compressed() ? outcome.compressed()->record : ActivityRecord {};
        };
        std::vector<fs::FaultInjectingFileSystem::Call> calls;
        std::string recordingRoot;
        {
            Trial recording(behavior);
            const ActivityRecord record = placed(recording);
            ASSERT_TRUE(recording.processor.restoreNow(record));
            calls = recording.fileSystem.calls();
            recordingRoot = recording.sandbox.root();
        }
        for (std::size_t index = 0; index < calls.size(); ++index) {
            for (const int error : injectedErrors) {
                const Operation operation = calls[index].operation;
                SCOPED_TRACE(std::string(behavior.rawValue()) + ": call " + std::to_string(index) + " ("
                    + std::string(fs::FaultInjectingFileSystem::name(operation)) + " " + calls[index].path
                    + ") fails with " + errorText(error));
                Trial trial(behavior);
                const ActivityRecord record = placed(trial);
                const std::string backup = record.backupPath ? *record.backupPath : std::string();
                trial.fileSystem.failCall(index, error);

                const auto restored = trial.processor.restoreNow(record);

                trial.expectNoTemporaries();
                if (operation == Operation::remove || operation == Operation::move) {
                    ASSERT_FALSE(restored);
                    EXPECT_EQ(
                        restored.error().fileSystemError(), std::error_code(error, std::system_category()));
                    EXPECT_EQ(restored.error().description().toStdString(), errorText(error));
                } else if (operation == Operation::exists
                    && calls[index].path.substr(recordingRoot.size())
                        == backup.substr(trial.sandbox.root().size())) {
                    ASSERT_FALSE(restored);
                    EXPECT_EQ(restored.error().restoreError(), RestoreError::originalMissing);
                    EXPECT_EQ(readBytes(trial.expectedOutput()), trial.resultBytes) << "the output stays";
                } else {
                    EXPECT_TRUE(restored) << "marking and forgetting the Trash record are best effort";
                }

                if (behavior != OutputBehavior::replaceOriginal) {
                    EXPECT_EQ(readBytes(trial.original), trial.originalBytes);
                    EXPECT_EQ(stdfs::exists(trial.expectedOutput()), !restored);
                } else if (restored) {
                    EXPECT_EQ(readBytes(trial.original), trial.originalBytes);
                    EXPECT_FALSE(stdfs::exists(backup));
                } else {
                    trial.expectInTrash(backup);
                }
            }
        }
    }
}

} // namespace
