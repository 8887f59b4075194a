/*
 * Runs FileProcessor on real files in a Sandbox that has its own photos folder and Trash, from the
 * first cheap checks through compression and placement to recording and restoring. Many tests
 * install a compressor that returns fixed bytes, so the outcome depends on the processor's
 * decisions and not on the engine. A test then compares the returned outcome, the names and bytes
 * left on disk, and the processed marker, which decides whether a later run skips the file. The
 * last test covers the queue behind process and restore, where call order matters.
 */
#include "pipeline/FileProcessor.h"

#include "pipeline/FileProcessorTestSupport.h"
#include "pipeline/OutcomeRecorderTestSupport.h"
#include "pipeline/ProcessedMarker.h"
#include "platform/imageio/DecodeLimits.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/FileContents.h"
#include "support/WriterProcess.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

using namespace velmora;
using namespace velmora::test;
namespace stdfs = std::filesystem;

namespace {

// Far from the time of the test run, so a file that merely got the current time can't pass for one
// that inherited this date. The nanoseconds show up any rounding to whole seconds.
constexpr fs::FileTime pastDate {981173106, 123456789}; // 2001-02-03, with nanoseconds

// Builds what an engine would return without encoding anything. The bytes need not match the
// format given: placement picks the extension from the formats, not from the data.
CompressionResult resultOf(
    Bytes data, ImageFormat format = ImageFormat::png, ImageFormat sourceFormat = ImageFormat::png)
{
    return CompressionResult {std::move(data), format, sourceFormat, 8, 8};
}

// A rule that lets every file through to the engine.
FolderRule openRule(OutputBehavior behavior = OutputBehavior::suffix)
{
    // Zero kilobytes and an empty pattern list switch off the size and pattern checks. The formats
    // keep the rule's default, so a test about formats has to set them itself.
    return FolderRule {.minimumFileSizeKB = 0, .ignorePatterns = {}, .outputBehavior = behavior};
}

// Goes through QFile::decodeName so that the bytes of a path become text the same way Qt turns
// file names into strings, which matters when the two are compared.
QString q(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Gives text made for comparing, not for reading as a decimal: the nanoseconds aren't padded, so 5
// seconds and 7 nanoseconds give "5.7". Two dates still give equal text only when both numbers
// agree. A failed lookup gives a word that can't equal a real date.
std::string modificationDate(const std::string &path)
{
    const auto attributes = fs::FileSystem::shared().attributes(path);
    return attributes ? std::to_string(attributes->modificationDate.seconds) + "."
            + std::to_string(attributes->modificationDate.nanoseconds)
                      : "unreadable";
}

// GoogleTest builds a new fixture for each test, so the folders, the engine and the count start
// afresh. Cases looped over inside one test share them, which is why those loops empty the photos
// folder and reset or compare the count themselves.
class FileProcessorTest : public ::testing::Test
{
protected:
    // Missing parent folders are created first, so the name may include a subfolder. The returned
    // path is the plain string that outcomes and records are compared with.
    std::string photo(const std::string &name, const Bytes &bytes)
    {
        const std::string path = sandbox.photos() + "/" + name;
        stdfs::create_directories(stdfs::path(path).parent_path());
        writeBytes(path, bytes);
        return path;
    }

    // The engine answers `result` for every file.
    void compressTo(CompressionResult result)
    {
        // The result is captured by value and copied out at each call, so one setup serves any
        // number of files. A later call to compressTo replaces the engine but leaves the count
        // running.
        processor.setCompressor([this, result](std::span<const std::uint8_t>, const CompressionOptions &) {
            ++compressions;
            return ImageCompressor::Result(result);
        });
    }

    // Declared before the processor, so the folders exist when it is built and are destroyed only
    // after it has finished.
    Sandbox sandbox;
    FileProcessor processor;
    int compressions = 0;
    // Large enough that a small result counts as a gain: a result for these 200'000 bytes has to
    // stay below 190'000 to be kept.
    const Bytes originalBytes = imageLike(200'000, 0x5a);
    const Bytes resultBytes = noisyPNG(16, 16);
};

// --- placement ---

struct PlacementCase
{
    const char *label;
    OutputBehavior behavior;
    // Relative to the photos folder, like the names in existing and output.
    std::string original;
    ImageFormat format;
    ImageFormat sourceFormat;
    std::vector<std::string> existing; // present beforehand; must stay untouched
    std::string output;
};

// Calls openSource and place directly, without a rule or an engine, so only the choice of name and
// the handling of the original are tested.
TEST_F(FileProcessorTest, PlacesResultsUnderFreeNamesAndNeverTouchesOtherFiles)
{
    // The suffix goes before the extension, and a taken name gets a number after that: Shot.png
    // becomes Shot-min.png, or Shot-min 2.png when that exists. The extension changes only when
    // the format does, so IMG_1.JPG turns into IMG_1-min.webp as WebP but keeps its capital .JPG
    // as JPEG. Replacing also avoids foreign files: with x.webp present, x.png becomes x 2.webp.
    const PlacementCase cases[] = {
        {"suffix, same format", OutputBehavior::suffix, "Shot.png", ImageFormat::png, ImageFormat::png, {},
            "Shot-min.png"},
        {"suffix, earlier result present", OutputBehavior::suffix, "Shot.png", ImageFormat::png,
            ImageFormat::png, {"Shot-min.png"}, "Shot-min 2.png"},
        {"suffix, JPEG to WebP", OutputBehavior::suffix, "IMG_1.JPG", ImageFormat::webp, ImageFormat::jpeg,
            {}, "IMG_1-min.webp"},
        {"suffix keeps the extension as written", OutputBehavior::suffix, "IMG_1.JPG", ImageFormat::jpeg,
            ImageFormat::jpeg, {}, "IMG_1-min.JPG"},
        {"subfolder is created", OutputBehavior::subfolder, "b.png", ImageFormat::png, ImageFormat::png, {},
            "velmed/b.png"},
        {"subfolder, earlier result present", OutputBehavior::subfolder, "b.png", ImageFormat::png,
            ImageFormat::png, {"velmed/b.png"}, "velmed/b 2.png"},
        {"replace takes the original's name", OutputBehavior::replaceOriginal, "x.png", ImageFormat::png,
            ImageFormat::png, {}, "x.png"},
        {"replace, PNG to WebP beside x.webp", OutputBehavior::replaceOriginal, "x.png", ImageFormat::webp,
            ImageFormat::png, {"x.webp"}, "x 2.webp"},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Hides the fixture's sandbox on purpose. Which names are free depends on what is already
        // there, so each case needs folders that hold nothing from the case before.
        Sandbox sandbox;
        FileProcessor processor;
        const std::string folder = sandbox.photos();
        const std::string original = folder + "/" + c.original;
        writeBytes(original, originalBytes);
        // Has to come before openSource and place. The output is written during the test, so it
        // can share this old date with the backup only if placement carried it over.
        ASSERT_TRUE(fs::FileSystem::shared().setDates(original, std::nullopt, pastDate, pastDate));
        for (const std::string &name : c.existing) {
            // For velmed/b.png this also creates the output folder, so that case covers a
            // subfolder that already exists, while the one before it covers a missing one.
            stdfs::create_directories(stdfs::path(folder + "/" + name).parent_path());
            writeBytes(folder + "/" + name, resultBytes);
        }
        const auto source = processor.openSource(original);
        ASSERT_TRUE(source) << source.error().message();

        const auto placement =
            processor.place(resultOf(resultBytes, c.format, c.sourceFormat), *source, c.behavior);

        ASSERT_TRUE(placement) << placement.error().message();
        // There are two layers to check: the outer one holds an error when placing failed, and the
        // inner one is empty when the original changed after it was opened. Only then is there a
        // placement to look into.
        ASSERT_TRUE(*placement) << "the original did not change";
        const auto &placed = *placement;
        EXPECT_EQ(placed->output, folder + "/" + c.output);
        EXPECT_EQ(readBytes(placed->output), resultBytes);
        EXPECT_TRUE(ProcessedMarker::isMarked(placed->output));
        for (const std::string &name : c.existing)
            EXPECT_EQ(readBytes(folder + "/" + name), resultBytes) << name;
        // Both folders are searched because a result may be placed in either. Where a case creates
        // no velmed folder, the helper has to answer with an empty list.
        EXPECT_EQ(temporariesIn(folder), std::vector<std::string> {});
        EXPECT_EQ(temporariesIn(folder + "/velmed"), std::vector<std::string> {});

        if (c.behavior == OutputBehavior::replaceOriginal) {
            ASSERT_TRUE(placed->backup);
            EXPECT_TRUE(placed->backup->starts_with(sandbox.trashFiles() + "/")) << *placed->backup;
            EXPECT_EQ(readBytes(*placed->backup), originalBytes);
            // File managers on Linux use the Path entry of the Trash's info file to put a file
            // back. The newlines on both sides make this match the whole line, so a longer path
            // wouldn't pass.
            EXPECT_NE(readText(sandbox.infoFor(*placed->backup)).find("\nPath=" + original + "\n"),
                std::string::npos);
            // Linux cannot set a birth time; the modification time travels.
            EXPECT_EQ(modificationDate(placed->output), modificationDate(*placed->backup));
            // When the extension changes, the original's name must be left empty. When it stays
            // the same, the output sits there, so the check would make no sense.
            if (c.output != c.original) {
                EXPECT_FALSE(stdfs::exists(original));
            }
        } else {
            EXPECT_FALSE(placed->backup);
            EXPECT_EQ(readBytes(original), originalBytes);
            // The untouched original is marked too. Without that, the next run over the folder
            // would compress it again and add another numbered copy.
            EXPECT_TRUE(ProcessedMarker::isMarked(original));
        }
    }
}

// Provokes one failure before the result has a folder to go to and one when the original is to be
// moved away. In both, the full listing of the folder shows that nothing else was left behind.
TEST_F(FileProcessorTest, FailedPlacementLeavesTheOriginalAloneAndNoTemporary)
{
    // A plain file where the output folder belongs.
    {
        const std::string original = photo("b.png", originalBytes);
        writeBytes(sandbox.photos() + "/velmed", resultBytes);
        compressTo(resultOf(resultBytes));
        // Makes the same failing call itself and takes the error from it, so the message expected
        // below is the one this system really gives.
        const auto expectedError = fs::FileSystem::shared().createFolder(sandbox.photos() + "/velmed");
        ASSERT_FALSE(expectedError);

        const ProcessingOutcome outcome = processor.processNow(original, openRule(OutputBehavior::subfolder));

        ASSERT_TRUE(outcome.failed());
        EXPECT_EQ(outcome.failed()->message.toStdString(),
            "Couldn't save the compressed b.png: " + expectedError.error().message());
        EXPECT_EQ(readBytes(original), originalBytes);
        EXPECT_FALSE(ProcessedMarker::isMarked(original));
        EXPECT_EQ(readBytes(sandbox.photos() + "/velmed"), resultBytes);
        EXPECT_EQ(namesIn(sandbox.photos()), (std::vector<std::string> {"b.png", "velmed"}));
    }
    // A Trash that refuses the original, as on a volume without one.
    {
        // A sandbox of its own, because the first block leaves b.png and a file named velmed in
        // the fixture's photos folder and the listing below must be exact.
        Sandbox sandbox;
        // The first constructor argument takes the place of moving a file to the Trash. This one
        // refuses every path with EXDEV, the error for a move across file systems, and its system
        // text ends up in the message.
        FileProcessor refusing([](const std::string &) {
            return fs::Result<std::string>(std::unexpected(std::error_code(EXDEV, std::system_category())));
        });
        refusing.setCompressor([&](std::span<const std::uint8_t>, const CompressionOptions &) {
            return ImageCompressor::Result(resultOf(resultBytes));
        });
        const std::string original = sandbox.photos() + "/x.png";
        writeBytes(original, originalBytes);

        const ProcessingOutcome outcome =
            refusing.processNow(original, openRule(OutputBehavior::replaceOriginal));

        ASSERT_TRUE(outcome.failed());
        EXPECT_EQ(outcome.failed()->message, "Couldn't save the compressed x.png: Invalid cross-device link");
        EXPECT_EQ(readBytes(original), originalBytes);
        EXPECT_EQ(namesIn(sandbox.photos()), std::vector<std::string> {"x.png"});
    }
}

// --- processing ---

TEST_F(FileProcessorTest, CheapChecksComeFirstAndInOrder)
{
    struct Case
    {
        const char *label;
        std::string name;
        ImageFormatSet formats;
        bool marked;
        QString patterns;
        // The reason a skipped file must report; the engine's call count then has to stay the
        // same.
        std::optional<SkipReason> expected; // none: compressed
    };
    // The last case shows the order: its file matches an ignore pattern and also carries the
    // marker, and the marker's reason must win. The case before it has the same name without the
    // marker and gets the pattern's reason.
    const Case cases[] = {
        {"extension in any case", "photo.JPEG", {ImageFormat::jpeg}, false, {}, std::nullopt},
        {"jpg is JPEG", "photo.jpg", {ImageFormat::jpeg}, false, {}, std::nullopt},
        {"format not in the rule", "photo.JPEG", {ImageFormat::png}, false, {},
            SkipReason::unsupportedFormat},
        {"no image extension", "notes.txt", FolderRule::allFormats(), false, {},
            SkipReason::unsupportedFormat},
        {"empty format set", "a.png", {}, false, {}, SkipReason::unsupportedFormat},
        {"pattern", "Shot-min.png", FolderRule::allFormats(), false, FolderRule::defaultIgnorePatterns(),
            SkipReason::ignoredByPattern},
        {"marker before patterns", "Shot-min.png", FolderRule::allFormats(), true,
            FolderRule::defaultIgnorePatterns(), SkipReason::alreadyProcessed},
    };
    compressTo(resultOf(resultBytes, ImageFormat::jpeg, ImageFormat::jpeg));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = photo(c.name, originalBytes);
        if (c.marked) {
            ASSERT_TRUE(ProcessedMarker::mark(path));
        }
        FolderRule rule = openRule();
        rule.formats = c.formats;
        rule.ignorePatterns = c.patterns;
        // The count isn't reset between cases, so the check compares it with its value just before
        // the call.
        const int before = compressions;

        const ProcessingOutcome outcome = processor.processNow(path, rule);

        if (c.expected) {
            ASSERT_TRUE(outcome.skipped());
            EXPECT_EQ(outcome.skipped()->reason, *c.expected);
            EXPECT_EQ(outcome.skipped()->path, path);
            EXPECT_EQ(compressions, before) << "the engine must not run";
            // Skipping must neither add a marker nor remove one: an unmarked file can still be
            // processed once the rule changes.
            EXPECT_EQ(ProcessedMarker::isMarked(path), c.marked);
        } else {
            EXPECT_TRUE(outcome.compressed());
        }
        // The name photo.JPEG occurs twice and the first time it is compressed, so its result and
        // marker have to go before the next case.
        stdfs::remove_all(sandbox.photos());
        stdfs::create_directories(sandbox.photos());
    }
    const ProcessingOutcome missing = processor.processNow(sandbox.photos() + "/gone.png", openRule());
    EXPECT_EQ(missing,
        ProcessingOutcome(
            ProcessingOutcome::Skipped {sandbox.photos() + "/gone.png", SkipReason::unreadable}));
}

// While the activity list cannot be saved, a replaced original could not be put back from Velmora:
// originals stay where they are, unmarked so they are tried again, while results beside them go on.
// A save that fails while a file is compressed still stops its replacement.
TEST_F(FileProcessorTest, OriginalsStayWhileTheirReplacementCouldNotBeRecorded)
{
    // Declared before the processor that gets a pointer to it, so it is destroyed later. Its
    // future is already finished, so recording never holds anything up.
    FunctionRecorder recorder([](ProcessingOutcome) { return QtFuture::makeReadyFuture(); });
    FileProcessor gated({}, fs::FileSystem::shared(), &recorder);
    bool failsWhileCompressing = false;
    gated.setCompressor([&](std::span<const std::uint8_t>, const CompressionOptions &) {
        ++compressions;
        // Turns recording off in the middle of a compression, after the processor has looked at it
        // once. Only a second look before the replacement can catch this.
        if (failsWhileCompressing)
            recorder.setCanKeepRecords(false);
        return ImageCompressor::Result(resultOf(resultBytes));
    });
    // The count tells the two checks apart: 0 means the file was turned away before the engine
    // ran, 1 that it was compressed and then not placed. The case that succeeds in replacing has
    // to stay last, because it leaves an original in the Trash, which the loop doesn't empty and
    // which skipped cases expect to be empty.
    const struct
    {
        const char *label;
        OutputBehavior behavior;
        bool canKeepRecords;
        bool failsWhileCompressing;
        bool compressed;
        int compressions;
    } cases[] = {
        {"replace, records lost", OutputBehavior::replaceOriginal, false, false, false, 0},
        {"replace, a save fails meanwhile", OutputBehavior::replaceOriginal, true, true, false, 1},
        {"beside", OutputBehavior::suffix, false, false, true, 1},
        {"subfolder", OutputBehavior::subfolder, false, false, true, 1},
        {"replace, records kept", OutputBehavior::replaceOriginal, true, false, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        recorder.setCanKeepRecords(c.canKeepRecords);
        failsWhileCompressing = c.failsWhileCompressing;
        // Reset here, so the numbers in the table are per case and not running totals.
        compressions = 0;
        const std::string path = photo("Shot.png", originalBytes);

        const ProcessingOutcome outcome = gated.processNow(path, openRule(c.behavior));

        EXPECT_EQ(compressions, c.compressions);
        if (c.compressed) {
            EXPECT_TRUE(outcome.compressed());
        } else {
            ASSERT_TRUE(outcome.skipped());
            EXPECT_EQ(outcome.skipped()->reason, SkipReason::cannotRecord);
            EXPECT_EQ(readBytes(path), originalBytes);
            EXPECT_FALSE(ProcessedMarker::isMarked(path));
            EXPECT_EQ(namesIn(sandbox.photos()), std::vector<std::string> {"Shot.png"});
            EXPECT_TRUE(namesIn(sandbox.trashFiles()).empty());
        }
        stdfs::remove_all(sandbox.photos());
        stdfs::create_directories(sandbox.photos());
    }
}

// One byte over the limit is enough to refuse the file. The engine set here would accept any
// input, so the skip must come from the processor's own check of the size.
TEST_F(FileProcessorTest, AFileLargerThanTheDecodeBudgetIsNeverRead)
{
    compressTo(resultOf(resultBytes));
    const std::string path = photo("huge.png", originalBytes);
    // Sparse: it takes no room on disk, but reading it would take all of the budget and more.
    stdfs::resize_file(path, std::uintmax_t(imageio::DecodeLimits {}.maxDecodeBytes) + 1);

    const ProcessingOutcome outcome = processor.processNow(path, openRule());

    ASSERT_TRUE(outcome.skipped());
    EXPECT_EQ(outcome.skipped()->reason, SkipReason::unreadable);
    EXPECT_EQ(compressions, 0);
    EXPECT_FALSE(ProcessedMarker::isMarked(path)) << "it may still be a file being written";
}

// A huge download named .png that is no image (or an image of another format) is refused from
// its first bytes: the rest is never read, so memory stays small however large it is.
TEST_F(FileProcessorTest, WhatIsNoImageIsRefusedFromItsFirstBytes)
{
    // No fault is injected here; the wrapper only serves to list the file operations that were
    // made.
    fs::FaultInjectingFileSystem files;
    FileProcessor reading({}, files); // the real engine
    // 1900 MiB is 1'992'294'400 bytes. Where the decode limit is lower, the size drops to one byte
    // below it, because a larger file would be refused for its size before its first bytes
    // mattered.
    const std::int64_t size =
        std::min<std::int64_t>(std::int64_t(1900) << 20, imageio::DecodeLimits {}.maxDecodeBytes - 1);
    // Zero bytes at the start may belong to a download whose data is still to come, so such a file
    // stays unmarked and is tried again. A GIF is a finished answer: it is marked and not looked
    // at again.
    const struct
    {
        const char *label;
        std::string head;
        SkipReason reason;
        bool marked;
    } cases[] = {
        {"no image", "just some bytes", SkipReason::unreadable, false},
        {"nothing there yet", std::string(64, '\0'), SkipReason::unreadable, false},
        {"a GIF", "GIF89a\x01\x00\x01\x00", SkipReason::unsupportedFormat, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = photo("x.png", Bytes(c.head.begin(), c.head.end()));
        stdfs::resize_file(path, std::uintmax_t(size)); // sparse: it takes no room on disk
        // Drops the calls of the case before, so the loop below judges this file alone.
        files.clearCalls();

        const ProcessingOutcome outcome = reading.processNow(path, openRule());

        ASSERT_TRUE(outcome.skipped());
        EXPECT_EQ(outcome.skipped()->reason, c.reason);
        EXPECT_EQ(ProcessedMarker::isMarked(path), c.marked) << "marked only when it can never become one";
        // Reading a few bytes by other operations is allowed; only the operation that loads a
        // whole file is ruled out.
        for (const auto &call : files.calls())
            EXPECT_NE(call.operation, fs::FaultInjectingFileSystem::Operation::readFile) << "read whole";
        stdfs::remove(path);
    }
}

// A writer still at work - the file open for writing in another process, or parts of it not yet
// written - gets nothing: nothing placed, nothing marked. Once it is done, the file is compressed.
TEST_F(FileProcessorTest, AFileStillBeingWrittenGetsNothingUntilItsWriterIsDone)
{
    compressTo(resultOf(resultBytes));
    {
        const std::string path = photo("open.png", originalBytes);
        test::WriterProcess writer(
            path, {test::WriterProcess::Step::holdOpen(), test::WriterProcess::Step::close()}, 0);
        // Without this wait the other process might not have opened the file yet, and the
        // processor would rightly compress it.
        ASSERT_TRUE(writer.waitForSteps(0));

        const ProcessingOutcome outcome = processor.processNow(path, openRule());

        ASSERT_TRUE(outcome.skipped());
        EXPECT_EQ(outcome.skipped()->reason, SkipReason::sourceChanged);
        EXPECT_FALSE(ProcessedMarker::isMarked(path));
        EXPECT_EQ(namesIn(sandbox.photos()), std::vector<std::string> {"open.png"});
        // Lets the writer go on to its closing step. Waiting for it to exit comes next, since the
        // file counts as being written until it is really closed.
        writer.release();
        ASSERT_TRUE(writer.waitForExit());
        // Works on the same path only because the refusal above left no marker; with one, the file
        // would be skipped as already processed.
        EXPECT_TRUE(processor.processNow(path, openRule()).compressed());
    }
    {
        // Its size set first and its beginning written: the rest is a hole.
        const std::string path =
            photo("holey.png", Bytes(originalBytes.begin(), originalBytes.begin() + 4096));
        // Now 4096 bytes of data are followed by 1'044'480 that were never written. The sparse
        // files of the test before are refused as unreadable instead, so what the first bytes say
        // takes precedence over the search for holes.
        stdfs::resize_file(path, 1 << 20);

        const ProcessingOutcome outcome = processor.processNow(path, openRule());

        ASSERT_TRUE(outcome.skipped());
        EXPECT_EQ(outcome.skipped()->reason, SkipReason::sourceChanged);
        EXPECT_FALSE(ProcessedMarker::isMarked(path));
    }
}

// A placement's journal entry outlives it until the application says the record is stored, so
// that a crash before that hands the record over again at the next start.
TEST_F(FileProcessorTest, APlacedResultsRecordIsHandedOverUntilItIsStored)
{
    // The journal is a folder with entries in it, given as the last constructor argument. It lies
    // inside the sandbox, so the test can list it.
    const std::string journal = sandbox.root() + "/data/Velmora/placements";
    FileProcessor journaling({}, fs::FileSystem::shared(), nullptr, journal);
    journaling.setCompressor([&](std::span<const std::uint8_t>, const CompressionOptions &) {
        return ImageCompressor::Result(resultOf(resultBytes));
    });
    const std::string path = photo("x.png", originalBytes);
    // Waits for the queued work to finish; result() blocks until there is an outcome.
    const ProcessingOutcome outcome =
        journaling.process(path, openRule(OutputBehavior::replaceOriginal)).result();
    ASSERT_TRUE(outcome.compressed());
    const ActivityRecord &record = outcome.compressed()->record;

    // Nobody has said that the record is stored, so its entry is still there and gives back the
    // same record, just as it would after a restart.
    const QList<ActivityRecord> recovered = journaling.recoverPlacements().result();
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_EQ(recovered[0].id, record.id);
    EXPECT_EQ(recovered[0].outputPath, record.outputPath);
    EXPECT_EQ(recovered[0].backupPath, record.backupPath);
    EXPECT_EQ(recovered[0].ruleID, record.ruleID);
    EXPECT_EQ(recovered[0].compressedSize, record.compressedSize);
    EXPECT_EQ(readBytes(path), resultBytes) << "recovery leaves a finished placement alone";

    // Entries are found by the record's id. From here on the placement is the application's to
    // remember, and recovery returns nothing for it.
    journaling.forgetPlacement(record.id);
    EXPECT_TRUE(journaling.recoverPlacements().result().isEmpty());
    EXPECT_EQ(namesIn(journal), std::vector<std::string> {});

    // Nothing placed, nothing kept: a skipped file leaves no entry.
    const std::string junk = photo("junk.png", Bytes(1000, 1));
    // The engine set above would accept these 1000 equal bytes, so it is the processor that turns
    // them away, and it must do so without leaving an entry in the journal.
    EXPECT_TRUE(journaling.process(junk, openRule()).result().skipped());
    EXPECT_EQ(namesIn(journal), std::vector<std::string> {});
}

// Covers both ends of the size check: the exact byte at which a file is large enough, and limits
// so large that turning them into bytes doesn't fit in 64 bits.
TEST_F(FileProcessorTest, MinimumSizeIsInclusiveAndNeverOverflows)
{
    struct Case
    {
        std::int64_t kilobytes;
        std::size_t size;
        bool tooSmall;
    };
    constexpr std::int64_t big = std::int64_t {1} << 53; // the first value whose × 1024 leaves int64
    // 150 KB are 153'600 bytes, so 153'599 is too small and 153'600 is not. At 2^53 the product
    // would be 2^63, one more than int64 holds; wrapped around it would turn negative and let
    // every file through. Below -2^53 the opposite would happen: the product would wrap to a huge
    // positive limit and refuse files that a negative limit must accept.
    const Case cases[] = {
        {150, 153'599, true},
        {150, 153'600, false},
        {0, 100, false},
        {-5, 100, false},
        {big - 1, 153'600, true},
        {big, 153'600, true},
        {std::numeric_limits<std::int64_t>::max(), 153'600, true},
        {-big, 100, false},
        {-big - 1, 100, false},
        {std::numeric_limits<std::int64_t>::min(), 100, false},
    };
    // A single byte stays below 95 % even of the 100-byte files, so a file that passes the size
    // check can't be skipped for lack of gain.
    compressTo(resultOf(Bytes(1, 0)));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kilobytes) + " KB, " + std::to_string(c.size) + " bytes");
        const std::string path = photo("size.png", imageLike(c.size, 1));
        FolderRule rule = openRule();
        rule.minimumFileSizeKB = c.kilobytes;

        const ProcessingOutcome outcome = processor.processNow(path, rule);

        if (c.tooSmall) {
            ASSERT_TRUE(outcome.skipped());
            EXPECT_EQ(outcome.skipped()->reason, SkipReason::tooSmall);
            // Stays unmarked, so the file gets another chance when it grows or the limit is
            // lowered.
            EXPECT_FALSE(ProcessedMarker::isMarked(path));
        } else {
            EXPECT_TRUE(outcome.compressed());
        }
        stdfs::remove_all(sandbox.photos());
        stdfs::create_directories(sandbox.photos());
    }
}

// The limit itself is excluded: of 200'000 bytes, 95 % are 190'000, which is no gain, while
// 189'999 is kept.
TEST_F(FileProcessorTest, KeepsOnlyResultsBelowNinetyFivePercent)
{
    const std::string path = photo("x.png", imageLike(200'000, 1));
    compressTo(resultOf(Bytes(190'000, 2))); // exactly 95 %
    const ProcessingOutcome exact = processor.processNow(path, openRule());
    ASSERT_TRUE(exact.skipped());
    EXPECT_EQ(exact.skipped()->reason, SkipReason::noGain);
    // The same bytes would give the same poor result again, so the file is marked to save the
    // work. The next call confirms it: the reason changes from no gain to already processed.
    EXPECT_TRUE(ProcessedMarker::isMarked(path));
    EXPECT_EQ(namesIn(sandbox.photos()), std::vector<std::string> {"x.png"});
    EXPECT_EQ(processor.processNow(path, openRule()).skipped()->reason, SkipReason::alreadyProcessed);

    // Needed before the second half, or the marker would end the run before the new result's size
    // was compared.
    ASSERT_TRUE(ProcessedMarker::unmark(path));
    compressTo(resultOf(Bytes(189'999, 2)));
    EXPECT_TRUE(processor.processNow(path, openRule()).compressed());
}

TEST_F(FileProcessorTest, EngineErrorsBecomeOutcomesAndMarkOnlyWhatWillNeverChange)
{
    struct Case
    {
        CompressionError error;
        std::optional<SkipReason> reason; // none: failed
        bool marked;
        const char *message = nullptr; // of a failure
    };
    // Only an unsupported format and multiple frames are marked, since they are properties of a
    // finished file. An unreadable file may still be growing, and the two failures aren't marked
    // either, so those files can be tried again.
    const Case cases[] = {
        {CompressionError::unreadable, SkipReason::unreadable, false},
        {CompressionError::unsupportedFormat, SkipReason::unsupportedFormat, true},
        {CompressionError::multipleFrames, SkipReason::multipleFrames, true},
        {CompressionError::encodingFailed, std::nullopt, false, "Couldn't compress Pic.png."},
        {CompressionError::tooLarge, std::nullopt, false,
            "Couldn't compress Pic.png: too large to compress safely."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.error));
        const std::string path = photo("Pic.png", originalBytes);
        // Captures the case by reference, which holds because processNow returns within this round
        // and the next round installs a new engine.
        processor.setCompressor([&](std::span<const std::uint8_t>, const CompressionOptions &) {
            return ImageCompressor::Result(std::unexpected(c.error));
        });

        const ProcessingOutcome outcome = processor.processNow(path, openRule());

        if (c.reason) {
            ASSERT_TRUE(outcome.skipped());
            EXPECT_EQ(outcome.skipped()->reason, *c.reason);
        } else {
            ASSERT_TRUE(outcome.failed());
            EXPECT_EQ(outcome.failed()->message, c.message);
        }
        EXPECT_EQ(ProcessedMarker::isMarked(path), c.marked);
        EXPECT_EQ(namesIn(sandbox.photos()), std::vector<std::string> {"Pic.png"});
        stdfs::remove_all(sandbox.photos());
        stdfs::create_directories(sandbox.photos());
    }
}

// The real engine on generated files.
TEST_F(FileProcessorTest, CompressesRealImagesAndRecordsWhatItDid)
{
    const Bytes noisy = noisyPNG(256, 256);
    ASSERT_GE(noisy.size(), 153'600u) << "the fixture must pass the default size threshold";
    for (const OutputBehavior behavior : {OutputBehavior::suffix, OutputBehavior::replaceOriginal}) {
        SCOPED_TRACE(std::string(behavior.rawValue()));
        const std::string path = photo("Screen Shot.png", noisy);
        // Uses a preset rule with its real size limit, unlike openRule, so the generated image has
        // to be large enough to get past it.
        FolderRule rule = FolderRule::screenshotOptimizer(q(sandbox.photos()));
        rule.outputBehavior = behavior;

        const ProcessingOutcome outcome = processor.processNow(path, rule);

        // The text after the check is built only if it fails. An outcome that isn't compressed is
        // then either failed, with a message, or skipped, with a reason.
        ASSERT_TRUE(outcome.compressed())
            << (outcome.failed() ? outcome.failed()->message.toStdString()
                                 : std::string(outcome.skipped()->reason.rawValue()));
        const ActivityRecord &record = outcome.compressed()->record;
        EXPECT_EQ(outcome.compressed()->rule, rule);
        const std::string output = sandbox.photos()
            + (behavior == OutputBehavior::suffix ? "/Screen Shot-min.png" : "/Screen Shot.png");
        EXPECT_EQ(record.outputPath, output);
        EXPECT_EQ(record.fileName, q(stdfs::path(output).filename()));
        EXPECT_EQ(record.originalPath, path);
        EXPECT_EQ(record.originalSize, static_cast<qint64>(noisy.size()));
        EXPECT_EQ(record.compressedSize, static_cast<qint64>(stdfs::file_size(output)));
        // Multiplies before dividing, because 95 / 100 alone would be zero in whole numbers.
        EXPECT_LT(record.compressedSize, record.originalSize * 95 / 100);
        EXPECT_TRUE(decodesAsPNG(readBytes(output)));
        EXPECT_EQ(record.behavior, behavior);
        EXPECT_EQ(record.ruleID, rule.id);
        EXPECT_EQ(record.backupPath.has_value(), behavior == OutputBehavior::replaceOriginal);
        if (record.backupPath) {
            EXPECT_EQ(readBytes(*record.backupPath), noisy);
        }
        // Feeds the output back in. If it weren't marked, a result written into the folder would
        // itself be taken for a new picture and compressed again.
        EXPECT_EQ(
            processor.processNow(record.outputPath, rule).skipped()->reason, SkipReason::alreadyProcessed);
        stdfs::remove_all(sandbox.photos());
        stdfs::create_directories(sandbox.photos());
    }

    // Animated: never going to change, so marked. Truncated: perhaps still being written, so not.
    const std::string animated = photo("loop.png", animatedPNG());
    // The first half still begins like a proper PNG, so a look at the first bytes can't refuse it;
    // what is missing shows only later.
    const std::string truncated = photo("half.png", Bytes(noisy.begin(), noisy.begin() + noisy.size() / 2));
    EXPECT_EQ(processor.processNow(animated, openRule()).skipped()->reason, SkipReason::multipleFrames);
    EXPECT_TRUE(ProcessedMarker::isMarked(animated));
    EXPECT_EQ(processor.processNow(truncated, openRule()).skipped()->reason, SkipReason::unreadable);
    EXPECT_FALSE(ProcessedMarker::isMarked(truncated));
}

// --- restore ---

TEST_F(FileProcessorTest, RestoreRemovesCopiesAndBringsOriginalsBackUnderFreeNames)
{
    // Processes a file and returns its record for the restore that follows. It uses EXPECT because
    // a failing ASSERT returns nothing, which a lambda with a return value can't do; an empty
    // record stands for failure instead.
    const auto processed = [&](const std::string &name, OutputBehavior behavior,
                               ImageFormat format = ImageFormat::png) {
        compressTo(resultOf(resultBytes, format, ImageFormat::png));
        const ProcessingOutcome outcome =
            processor.processNow(photo(name, originalBytes), openRule(behavior));
        EXPECT_TRUE(outcome.compressed());
        return outcome.compressed() ? outcome.compressed()->record : ActivityRecord {};
    };

    // Suffix: the copy goes; restoring again, once it is gone, still succeeds.
    const ActivityRecord suffixed = processed("Shot.png", OutputBehavior::suffix);
    EXPECT_TRUE(processor.restoreNow(suffixed));
    EXPECT_EQ(namesIn(sandbox.photos()), std::vector<std::string> {"Shot.png"});
    EXPECT_TRUE(processor.restoreNow(suffixed));
    // Cleared away because the listing at the end of this test names every file in the folder.
    stdfs::remove(sandbox.photos() + "/Shot.png");

    // Replace, same name: the original takes its name back and leaves no record in the Trash.
    const ActivityRecord replaced = processed("x.png", OutputBehavior::replaceOriginal);
    ASSERT_TRUE(replaced.backupPath);
    EXPECT_TRUE(processor.restoreNow(replaced));
    EXPECT_EQ(readBytes(sandbox.photos() + "/x.png"), originalBytes);
    // The restored original keeps a marker, or it would be compressed again right after the user
    // asked for it back.
    EXPECT_TRUE(ProcessedMarker::isMarked(sandbox.photos() + "/x.png"));
    // Empty although two outputs were undone by now, so a copy that still carries the marker is
    // deleted and not moved to the Trash.
    EXPECT_EQ(namesIn(sandbox.trashFiles()), std::vector<std::string> {});
    EXPECT_EQ(namesIn(sandbox.trashInfo()), std::vector<std::string> {});
    // The next part needs a fresh x.png: this one is marked and would be skipped.
    stdfs::remove(sandbox.photos() + "/x.png");

    // Replace, x.png became x.webp, and a new x.png has appeared since.
    const ActivityRecord converted = processed("x.png", OutputBehavior::replaceOriginal, ImageFormat::webp);
    EXPECT_EQ(converted.fileName, "x.webp");
    // Takes the name the original would return to. Restoring must then choose x 2.png for the
    // original and leave this file as it is, while x.webp disappears.
    photo("x.png", resultBytes);
    EXPECT_TRUE(processor.restoreNow(converted));
    EXPECT_EQ(namesIn(sandbox.photos()), (std::vector<std::string> {"x 2.png", "x.png"}));
    EXPECT_EQ(readBytes(sandbox.photos() + "/x 2.png"), originalBytes);
    EXPECT_EQ(readBytes(sandbox.photos() + "/x.png"), resultBytes);
}

TEST_F(FileProcessorTest, RestoreNeverDeletesAFileThatIsNoLongerOurs)
{
    compressTo(resultOf(resultBytes));
    const ProcessingOutcome outcome = processor.processNow(photo("Shot.png", originalBytes), openRule());
    ASSERT_TRUE(outcome.compressed());
    const std::string output = outcome.compressed()->record.outputPath;

    // The user saved their own picture over the copy since: it lost our marker.
    stdfs::remove(output);
    const Bytes theirs = noisyPNG(9, 9);
    writeBytes(output, theirs);
    // Checks that the setup holds: if the new file still counted as marked, the restore would take
    // it for the processor's own and the test would prove nothing.
    ASSERT_FALSE(ProcessedMarker::isMarked(output));

    // Restoring still succeeds and still clears the name, but moves the file to the Trash, where
    // the user can get it back.
    ASSERT_TRUE(processor.restoreNow(outcome.compressed()->record));
    EXPECT_FALSE(stdfs::exists(output));
    const std::vector<std::string> trashed = namesIn(sandbox.trashFiles());
    ASSERT_EQ(trashed, std::vector<std::string> {"Shot-min.png"});
    EXPECT_EQ(readBytes(sandbox.trashFiles() + "/Shot-min.png"), theirs);
}

TEST_F(FileProcessorTest, RestoreAfterTheTrashWasEmptiedLeavesTheOutputAlone)
{
    compressTo(resultOf(resultBytes));
    const ProcessingOutcome outcome =
        processor.processNow(photo("x.png", originalBytes), openRule(OutputBehavior::replaceOriginal));
    ASSERT_TRUE(outcome.compressed());
    stdfs::remove_all(sandbox.root() + "/data/Trash");
    // A second form of the same situation: the record has no backup path at all, as opposed to a
    // path that leads nowhere. Both must end in the same error.
    ActivityRecord withoutBackup = outcome.compressed()->record;
    withoutBackup.backupPath.reset();

    for (const ActivityRecord &record : {outcome.compressed()->record, withoutBackup}) {
        const auto restored = processor.restoreNow(record);
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error().restoreError(), RestoreError::originalMissing);
        EXPECT_EQ(restored.error().description(),
            "The original is no longer in the Trash, so it can't be restored.");
        // With the original gone, the output is the last copy of the picture, so a restore that
        // can't finish mustn't have removed it first.
        EXPECT_EQ(readBytes(sandbox.photos() + "/x.png"), resultBytes);
    }
}

// --- the worker ---

TEST_F(FileProcessorTest, QueuedCallsFromAnyThreadRunOneAtATimeInCallOrder)
{
    // Guards both open and finished, which the worker and the test's own thread use.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::atomic<int> running = 0, mostAtOnce = 0;
    std::vector<std::string> finished;
    const auto log = [&](std::string what) {
        std::lock_guard lock(mutex);
        finished.push_back(std::move(what));
    };

    // Hides the fixture's processor. Being held by pointer, it can be destroyed in mid-test, and
    // it is declared after the variables its engine refers to, so they outlive it.
    auto processor = std::make_unique<FileProcessor>();
    processor->setCompressor([&](std::span<const std::uint8_t>, const CompressionOptions &) {
        // Counts the calls inside the engine and keeps the highest number seen; with one file at a
        // time it stays at 1.
        mostAtOnce = std::max(mostAtOnce.load(), ++running);
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return open; }); // the first file holds up everything behind it
        }
        --running;
        return ImageCompressor::Result(resultOf(resultBytes));
    });
    const std::string a = photo("a.png", originalBytes), b = photo("b.png", originalBytes);
    // Names an output that doesn't exist, so this restore has nothing to do and succeeds.
    const ActivityRecord nothingToUndo {.outputPath = sandbox.photos() + "/gone-min.png"};
    // Claims a replacement but has no backup path, so this restore must fail and show how an error
    // gets through the queue.
    ActivityRecord missing {.behavior = OutputBehavior::replaceOriginal};

    QFuture<ProcessingOutcome> first, third;
    QFuture<void> second, fourth;
    // Each thread is joined before the next call is made. The calls thus come from different
    // threads, yet their order is fixed and can be compared.
    std::thread([&] { first = processor->process(a, openRule()); }).join();
    second = processor->restore(nothingToUndo);
    std::thread([&] { third = processor->process(b, openRule()); }).join();
    fourth = processor->restore(missing);
    // Attached while the first file still holds the queue, so none of the futures is finished and
    // each entry is logged when its work completes. Attached later, the log could show the order
    // of these lines instead.
    const auto continuations = {
        first.then([&](const ProcessingOutcome &) { log("process a"); }),
        second.then([&] { log("restore"); }),
        third.then([&](const ProcessingOutcome &) { log("process b"); }),
        fourth.onFailed([&](const RestoreFailure &failure) { log(failure.description().toStdString()); }),
    };
    // Fails if the restore overtook the file in front of it, which is still waiting in the engine.
    EXPECT_FALSE(second.isFinished());
    {
        // Set under the mutex, so the change can't fall between the worker's check of the flag and
        // its going to sleep, where the wake-up would be lost. The flag stays set, so the second
        // file doesn't stop.
        std::lock_guard lock(mutex);
        open = true;
    }
    changed.notify_all();
    processor.reset(); // lets the queue run dry, then joins

    // Needs no lock any more: destroying the processor has ended its worker.
    EXPECT_EQ(finished,
        (std::vector<std::string> {"process a", "restore", "process b",
            "The original is no longer in the Trash, so it can't be restored."}));
    EXPECT_EQ(mostAtOnce, 1);
    ASSERT_TRUE(first.isFinished() && third.isFinished());
    // The futures keep their results after the processor is gone, so callers may read them at any
    // later time.
    EXPECT_EQ(first.result().compressed()->record.outputPath, sandbox.photos() + "/a-min.png");
    EXPECT_EQ(third.result().compressed()->record.outputPath, sandbox.photos() + "/b-min.png");
    // Waiting on the failed restore throws the stored failure in the waiting thread, although a
    // handler has already dealt with it on the attached future.
    EXPECT_THROW(fourth.waitForFinished(), RestoreFailure);
}

} // namespace
