// How the file processor treats the file it works on: a version saved while it was compressed
// gets nothing, a result keeps the original's permissions, a name that is no UTF-8 names its own
// file, and no symbolic link is read, marked or replaced. Real files in temporary folders; the
// file-system double only picks the moment at which another program steps in.
#include "pipeline/FileProcessor.h"

#include "pipeline/FileProcessorTestSupport.h"
#include "pipeline/ProcessedMarker.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/FileContents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;
namespace stdfs = std::filesystem;
using Call = fs::FaultInjectingFileSystem::Call;
using Operation = fs::FaultInjectingFileSystem::Operation;

namespace {

// Seconds and nanoseconds since the epoch, set on an original as both its access and its
// modification date.
constexpr fs::FileTime pastDate {981173106, 123456789}; // 2001-02-03
constexpr OutputBehavior behaviors[] = {
    OutputBehavior::replaceOriginal, OutputBehavior::suffix, OutputBehavior::subfolder};

// Uses lstat, so a link is described itself and not its target. A failure is recorded without
// ending the test, and the caller then gets an all-zero struct instead of leftover memory.
struct stat statusOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// One original in a fresh sandbox, written with a date in the past so that any later write shows
// in its modification time, and a processor whose file operations go through the double. The
// engine answers `result`, after running `duringCompression` when one is set.
struct Workbench
{
    // Leaves the original on disk, backdated, before any test code runs. The compressor captures
    // this object by address, so a bench has to stay where it was constructed.
    explicit Workbench(OutputBehavior behavior, const std::string &name = "x.png")
        : behavior(behavior)
        , original(sandbox.photos() + "/" + name)
    {
        writeBytes(original, originalBytes);
        // Goes through the shared file system and not through the double, so it neither shows up
        // in fileSystem.calls() nor sets off a hook.
        EXPECT_TRUE(fs::FileSystem::shared().setDates(original, std::nullopt, pastDate, pastDate));
        processor.setCompressor([this](std::span<const std::uint8_t>, const CompressionOptions &) {
            // The exchange empties the hook before running it, so it acts on one compression only.
            // A second process() on the same bench meets a file that nobody is writing to.
            if (duringCompression)
                std::exchange(duringCompression, {})();
            // result is read when the engine is called, so a test may still change bench.result
            // after construction.
            return ImageCompressor::Result(
                CompressionResult {result, ImageFormat::png, ImageFormat::png, 8, 8});
        });
    }

    // A minimum of 0 KB and no ignore patterns keep the folder rule from deciding the outcome,
    // which then depends on the file and on what the hooks do.
    ProcessingOutcome process()
    {
        return processor.processNow(
            original, FolderRule {.minimumFileSizeKB = 0, .ignorePatterns = {}, .outputBehavior = behavior});
    }

    // Where the result goes while that name is free: for x.png that is x.png itself, x-min.png
    // beside it, or velmed/x.png. It knows nothing of numbered names, so a test with a taken name
    // spells out its path.
    std::string output() const
    {
        const stdfs::path path(original);
        switch (behavior) {
        case OutputBehavior::replaceOriginal:
            return original;
        case OutputBehavior::subfolder:
            return sandbox.photos() + "/velmed/" + path.filename().string();
        case OutputBehavior::suffix:
            break;
        }
        return sandbox.photos() + "/" + path.stem().string() + "-min.png";
    }

    // Only `names` are in the folder (and an empty velmed), nothing is in the Trash and no
    // temporary is left.
    void expectOnly(std::vector<std::string> names) const
    {
        // The output folder may have been created before processing gave up, so its name is
        // dropped here and its contents are checked separately below.
        std::vector<std::string> present = namesIn(sandbox.photos());
        std::erase(present, "velmed");
        // Callers may pass names in any order. The folder listing is compared as it comes, so it
        // has to be in this same byte order.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(present, names);
        EXPECT_EQ(namesIn(sandbox.photos() + "/velmed"), std::vector<std::string> {});
        EXPECT_EQ(namesIn(sandbox.trashFiles()), std::vector<std::string> {});
        EXPECT_EQ(namesIn(sandbox.trashInfo()), std::vector<std::string> {});
    }

    const OutputBehavior behavior;
    // Members are constructed in the order they are declared: original asks sandbox for its
    // folder, and processor is given fileSystem, so both must stay below what they use. Hooks set
    // on fileSystem later still reach the processor, because it works on this very object.
    Sandbox sandbox;
    fs::FaultInjectingFileSystem fileSystem;
    FileProcessor processor {{}, fileSystem};
    const std::string original;
    const Bytes originalBytes = imageLike(50'000, 0x33);
    Bytes result = noisyPNG(24, 24);
    std::function<void()> duringCompression;
};

// How another program saves a new version of a file.
struct Writer
{
    const char *label;
    // A plain function pointer takes only lambdas without captures, which is why the new contents
    // are a constant at namespace scope.
    void (*save)(const std::string &path);
};

const Bytes newBytes = imageLike(50'000, 0x77); // as long as the original: only the date tells them apart

const Writer writers[] = {
    {"saved to a new file renamed over it",
        [](const std::string &path) {
            // The new version is complete before the rename switches the path to it. The path then
            // names a different file, with an inode of its own, whereas the second writer goes
            // through the existing name.
            writeBytes(path + ".part", newBytes);
            stdfs::rename(path + ".part", path);
        }},
    {"rewritten in place", [](const std::string &path) { writeBytes(path, newBytes); }},
};

// --- a file saved again while it was compressed ---

TEST(FileProcessorSourceTest, AFileSavedAgainWhileItWasCompressedGetsNothingUntilItsNextEvent)
{
    // Three behaviors, two results and two writers give twelve runs, each in a sandbox of its own.
    for (const OutputBehavior behavior : behaviors) {
        for (const bool worthKeeping : {true, false}) {
            for (const Writer &writer : writers) {
                SCOPED_TRACE(std::string(behavior.rawValue()) + (worthKeeping ? "" : ", no gain") + ", "
                    + writer.label);
                Workbench bench(behavior);
                // 49,000 bytes against 50,000 saves only 2 percent, which the second pass below
                // answers with noGain.
                if (!worthKeeping)
                    bench.result = Bytes(49'000, 1);
                // Runs inside the engine, so the save lands after the original was read and before
                // anything is placed.
                bench.duringCompression = [&] { writer.save(bench.original); };

                const ProcessingOutcome outcome = bench.process();

                ASSERT_TRUE(outcome.skipped());
                // The reason is the same with a result not worth keeping: the changed source is
                // noticed before the lack of gain is reported, so a verdict on the old bytes is
                // not passed on to the new ones.
                EXPECT_EQ(outcome.skipped()->reason, SkipReason::sourceChanged);
                EXPECT_EQ(readBytes(bench.original), newBytes);
                EXPECT_FALSE(ProcessedMarker::isMarked(bench.original))
                    << "its new version waits for its turn";
                bench.expectOnly({"x.png"});

                // Its next event finds the new version, which is what gets compressed now.
                const ProcessingOutcome next = bench.process();
                // The hook is spent, so the source holds still this time and the poor result is
                // judged on its size.
                if (!worthKeeping) {
                    ASSERT_TRUE(next.skipped());
                    EXPECT_EQ(next.skipped()->reason, SkipReason::noGain);
                    continue;
                }
                ASSERT_TRUE(next.compressed());
                EXPECT_EQ(readBytes(bench.output()), bench.result);
                // The backup must hold the version that this second pass replaced, not the bytes
                // the bench started with.
                if (behavior == OutputBehavior::replaceOriginal) {
                    EXPECT_EQ(readBytes(*next.compressed()->record.backupPath), newBytes);
                }
            }
        }
    }
}

// The save comes after the processor's checks in the photo folder, so it is the new version that
// gets moved to the Trash. Only a check of the trashed file can notice that, and the file then has
// to return to its name with its Trash record removed.
TEST(FileProcessorSourceTest, AVersionSavedJustAsTheOriginalGoesToTheTrashComesStraightBack)
{
    for (const Writer &writer : writers) {
        SCOPED_TRACE(writer.label);
        Workbench bench(OutputBehavior::replaceOriginal);
        bench.fileSystem.runBefore([](const Call &call) { return call.operation == Operation::trash; },
            [&] { writer.save(bench.original); });

        const ProcessingOutcome outcome = bench.process();

        ASSERT_TRUE(outcome.skipped());
        EXPECT_EQ(outcome.skipped()->reason, SkipReason::sourceChanged);
        EXPECT_EQ(readBytes(bench.original), newBytes);
        EXPECT_FALSE(ProcessedMarker::isMarked(bench.original));
        bench.expectOnly({"x.png"}); // the Trash lists nothing either
    }
}

// By now the original is in the Trash and its name is free, so another program can take it. The
// trashed file is still the version that was read, so the result is kept, but it must not
// overwrite the newcomer.
TEST(FileProcessorSourceTest, AFileSavedUnderTheNameOnceTheOriginalIsInTheTrashKeepsIt)
{
    Workbench bench(OutputBehavior::replaceOriginal);
    bench.fileSystem.runBefore(
        [](const Call &call) {
            // The suffix picks out the Trash's files folder, which is opened to confirm the
            // version just moved there.
            return call.operation == Operation::openFolder && call.path.ends_with("/files");
        },
        [&] { writeBytes(bench.original, newBytes); });

    const ProcessingOutcome outcome = bench.process();

    ASSERT_TRUE(outcome.compressed());
    const ActivityRecord &record = outcome.compressed()->record;
    // x.png is taken again when the result is to be placed, so the result gets the next numbered
    // name.
    EXPECT_EQ(record.outputPath, bench.sandbox.photos() + "/x 2.png");
    EXPECT_EQ(readBytes(record.outputPath), bench.result);
    EXPECT_EQ(readBytes(bench.original), newBytes);
    EXPECT_FALSE(ProcessedMarker::isMarked(bench.original));
    EXPECT_EQ(readBytes(*record.backupPath), bench.originalBytes);
}

// Once the copy is on its way, a write to the original no longer undoes it. The copy stays, and
// only the marker is withheld, since a marker would keep the new version from being compressed.
TEST(FileProcessorSourceTest, AnOriginalWrittenToAsItsCopyIsPlacedIsNotMarked)
{
    // Right after the last check, before the copy takes its name; and between the check for the
    // marker and the marker itself.
    const std::function<bool(const Call &, const Workbench &)> moments[] = {
        [](const Call &call, const Workbench &bench) {
            return call.operation == Operation::exists && call.path == bench.output();
        },
        [](const Call &call, const Workbench &bench) {
            // The processor has already decided to mark when this write slips in, so the marker
            // that follows must not count for the new bytes. The path is compared so that an
            // attribute set on another file does not trigger it.
            return call.operation == Operation::setExtendedAttribute && call.path == bench.original;
        },
    };
    // replaceOriginal is left out, since there the output and the original share one path and no
    // separate original remains to be marked.
    for (const OutputBehavior behavior : {OutputBehavior::suffix, OutputBehavior::subfolder}) {
        for (const auto &moment : moments) {
            // The loop variable is a reference into the array, so subtracting the array's start
            // gives its index, 0 or 1. A copy would make this meaningless.
            SCOPED_TRACE(std::string(behavior.rawValue()) + ", moment " + std::to_string(&moment - moments));
            Workbench bench(behavior);
            bench.fileSystem.runBefore([&](const Call &call) { return moment(call, bench); },
                [&] { writeBytes(bench.original, newBytes); });

            const ProcessingOutcome outcome = bench.process();

            ASSERT_TRUE(outcome.compressed()); // a copy of the version that was read
            EXPECT_EQ(readBytes(bench.output()), bench.result);
            EXPECT_EQ(readBytes(bench.original), newBytes);
            EXPECT_FALSE(ProcessedMarker::isMarked(bench.original)) << "the new version must be looked at";
        }
    }
}

// --- permissions ---

TEST(FileProcessorSourceTest, ResultsKeepTheOriginalsPermissionsAndGroupAndAreWrittenPrivately)
{
    const bool isRoot = ::geteuid() == 0;
    const struct
    {
        // The mode given to the original; the field after it is the mode expected on the result,
        // with the bits above 0777 removed.
        mode_t original;
        mode_t result;
    } modes[] = {
        {0600, 0600},
        {0640, 0640},
        {0644, 0644},
        {0444, 0444},
        {0755, 0755},
        {04755, 0755}, // set-ID and sticky bits stay behind
        {02640, 0640},
        {01644, 0644},
    };
    for (const OutputBehavior behavior : behaviors) {
        for (const auto &mode : modes) {
            // to_string prints the mode in decimal: 0644 shows as 420 and 04755 as 2541.
            SCOPED_TRACE(std::string(behavior.rawValue()) + ", mode " + std::to_string(mode.original));
            Workbench bench(behavior);
            // Root may hand out any group; anyone else keeps their own, the original's. (The group
            // first: changing it clears set-ID bits.)
            const gid_t group = isRoot ? 4321 : statusOf(bench.original).st_gid;
            // A user ID of -1 leaves the owner as it is and changes the group alone.
            ASSERT_EQ(::chown(bench.original.c_str(), static_cast<uid_t>(-1), group), 0);
            ASSERT_EQ(::chmod(bench.original.c_str(), mode.original), 0);
            // Starts with every bit set, so that the check below fails if the hook never runs:
            // 07777 & 077 is 077, not 0.
            mode_t createdWith = 07777;
            bench.fileSystem.runBefore(
                [](const Call &call) { return call.operation == Operation::setPermissions; },
                [&] {
                    // Relies on the double listing a call before it runs the hook, so the last
                    // entry is the setPermissions call itself and its path is the file about to
                    // get its final mode. The mode seen here is therefore the one it was created
                    // and written with.
                    const auto calls = bench.fileSystem.calls();
                    createdWith = statusOf(calls.back().path).st_mode & 07777;
                });

            ASSERT_TRUE(bench.process().compressed());

            // 077 covers the group's and others' bits: 0600 leaves 0 and passes, while 0644 would
            // leave 044.
            EXPECT_EQ(createdWith & 077, 0u) << "readable by others while it was written: " << createdWith;
            const struct stat result = statusOf(bench.output());
            EXPECT_EQ(result.st_mode & 07777, mode.result);
            EXPECT_EQ(result.st_gid, group);
            // Under replaceOriginal the original's path now holds the result, which has been
            // checked above.
            if (behavior != OutputBehavior::replaceOriginal) {
                EXPECT_EQ(statusOf(bench.original).st_mode & 07777, mode.original)
                    << "the original is not touched";
            }
        }
    }
}

// A rename is sure to survive a crash only once the folder holding the name is synced, so a sync
// before the move would be of no use.
TEST(FileProcessorSourceTest, TheFolderIsSyncedOnceTheResultHasItsName)
{
    for (const OutputBehavior behavior : behaviors) {
        SCOPED_TRACE(std::string(behavior.rawValue()));
        Workbench bench(behavior);
        ASSERT_TRUE(bench.process().compressed());
        // One copy of the list is kept, so that both searches use iterators into the same vector.
        const auto calls = bench.fileSystem.calls();
        const auto moved = std::find_if(calls.begin(), calls.end(), [&](const Call &call) {
            // The target is compared so that only the move giving the result its final name
            // counts.
            return call.operation == Operation::move && call.target == bench.output();
        });
        ASSERT_NE(moved, calls.end());
        const std::string folder = stdfs::path(bench.output()).parent_path().string();
        // The search starts at the move, so an earlier sync of the same folder does not satisfy
        // it. For the subfolder behavior the folder is velmed, not the photo folder.
        EXPECT_TRUE(std::any_of(moved, calls.end(), [&](const Call &call) {
            return call.operation == Operation::syncFolder && call.path == folder;
        }));
    }
}

// --- names that are no UTF-8 ---

TEST(FileProcessorSourceTest, ANameThatIsNoUtf8NamesItsOwnFileFromStartToRestore)
{
    // A hex escape takes in every hex digit that follows it; the dot ends it here, so the byte is
    // 0xFF.
    const std::string invalid = "a\xff.png"; // 0xFF is never UTF-8
    const std::string lookalike = "a\xEF\xBF\xBD.png"; // U+FFFD, which is how "a\xff.png" reads as text
    const Bytes lookalikeBytes = imageLike(40'000, 0x55);
    for (const OutputBehavior behavior : behaviors) {
        SCOPED_TRACE(std::string(behavior.rawValue()));
        Workbench bench(behavior, invalid);
        // This is the file a path would hit if it were turned into text and back on the way. Its
        // different length and contents make any mix-up visible.
        const std::string other = bench.sandbox.photos() + "/" + lookalike;
        writeBytes(other, lookalikeBytes);

        const ProcessingOutcome outcome = bench.process();

        ASSERT_TRUE(outcome.compressed());
        const ActivityRecord &record = outcome.compressed()->record;
        // The paths in the record are compared byte for byte, because restoreNow has to find the
        // files by them.
        EXPECT_EQ(record.originalPath, bench.original);
        EXPECT_EQ(record.outputPath, bench.output());
        EXPECT_EQ(readBytes(bench.output()), bench.result);
        // fileName is text for display: decoding turns 0xFF into U+FFFD, so unlike the paths it
        // cannot lead back to the file.
        EXPECT_EQ(record.fileName, QString::fromUtf8(stdfs::path(bench.output()).filename().c_str()))
            << "shown with U+FFFD";
        EXPECT_EQ(readBytes(other), lookalikeBytes) << "the look-alike is never touched";
        EXPECT_FALSE(ProcessedMarker::isMarked(other));
        if (behavior == OutputBehavior::replaceOriginal) {
            ASSERT_TRUE(record.backupPath);
            EXPECT_EQ(*record.backupPath, bench.sandbox.trashFiles() + "/" + invalid);
            EXPECT_EQ(readBytes(*record.backupPath), bench.originalBytes);
            // The Trash record percent-encodes the raw byte, 0xFF becoming %FF. The look-alike
            // would read %EF%BF%BD instead, and the newline makes sure the path ends there.
            EXPECT_NE(
                readText(bench.sandbox.infoFor(*record.backupPath)).find("/a%FF.png\n"), std::string::npos);
        } else {
            EXPECT_EQ(readBytes(bench.original), bench.originalBytes);
            EXPECT_TRUE(ProcessedMarker::isMarked(bench.original));
        }

        // The restore has only the record to go by, so this shows that the odd name survives the
        // whole round trip.
        ASSERT_TRUE(bench.processor.restoreNow(record));
        EXPECT_EQ(readBytes(bench.original), bench.originalBytes);
        EXPECT_EQ(readBytes(other), lookalikeBytes);
        // The output is gone again and so is any Trash entry; only the two files from the start
        // remain.
        bench.expectOnly({invalid, lookalike});
    }
}

// --- symbolic links ---

TEST(FileProcessorSourceTest, ALinkIsNeverReadMarkedOrReplaced)
{
    for (const OutputBehavior behavior : behaviors) {
        for (const bool outside : {false, true}) {
            SCOPED_TRACE(
                std::string(behavior.rawValue()) + (outside ? ", to a file elsewhere" : ", beside it"));
            Workbench bench(behavior, "real.png");
            std::string target = bench.original;
            if (outside) {
                stdfs::create_directories(bench.sandbox.root() + "/elsewhere");
                target = bench.sandbox.root() + "/elsewhere/real.png";
                // From here on bench.original no longer exists, so the checks below look at target
                // instead.
                stdfs::rename(bench.original, target);
            }
            const std::string link = bench.sandbox.photos() + "/link.png";
            stdfs::create_symlink(target, link);

            // Called directly, because bench.process() would hand over the real file instead of
            // the link.
            const ProcessingOutcome outcome = bench.processor.processNow(
                link, FolderRule {.minimumFileSizeKB = 0, .ignorePatterns = {}, .outputBehavior = behavior});

            ASSERT_TRUE(outcome.skipped());
            // The target is an ordinary readable file, so this answer can only come from refusing
            // to follow the link.
            EXPECT_EQ(outcome.skipped()->reason, SkipReason::unreadable);
            ASSERT_TRUE(stdfs::is_symlink(link)) << "a link stays a link";
            EXPECT_EQ(stdfs::read_symlink(link), target);
            EXPECT_EQ(readBytes(target), bench.originalBytes);
            // Marking through the link would leave the marker on the target, so that is where it
            // is looked for.
            EXPECT_FALSE(ProcessedMarker::isMarked(target));
            bench.expectOnly(outside ? std::vector<std::string> {"link.png"}
                                     : std::vector<std::string> {"link.png", "real.png"});
        }
    }
}

// If the link were accepted as the output folder, results would land wherever it points. The name
// counts as taken whether or not the target exists, so both cases end with EEXIST.
TEST(FileProcessorSourceTest, ALinkNamedAsTheOutputFolderIsInTheWay)
{
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling" : "to a folder elsewhere");
        Workbench bench(OutputBehavior::subfolder, "b.png");
        const std::string elsewhere = bench.sandbox.root() + "/elsewhere";
        if (!dangling)
            stdfs::create_directories(elsewhere);
        // A link can be created without its target, which is what makes the dangling case.
        stdfs::create_symlink(elsewhere, bench.sandbox.photos() + "/velmed");

        const ProcessingOutcome outcome = bench.process();

        ASSERT_TRUE(outcome.failed());
        EXPECT_EQ(outcome.failed()->message.toStdString(),
            "Couldn't save the compressed b.png: "
                + std::error_code(EEXIST, std::system_category()).message());
        EXPECT_EQ(namesIn(elsewhere), std::vector<std::string> {}) << "nothing lands outside the folder";
        // expectOnly would not do here: it drops the name velmed from the listing, so it would not
        // notice the link being replaced by a real folder.
        EXPECT_TRUE(stdfs::is_symlink(bench.sandbox.photos() + "/velmed"));
        EXPECT_EQ(readBytes(bench.original), bench.originalBytes);
        EXPECT_FALSE(ProcessedMarker::isMarked(bench.original));
    }
}

} // namespace
