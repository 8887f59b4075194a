#include "pipeline/FileProcessor.h"

#include "core/GlobList.h"
#include "core/ImageFormat.h"
#include "pipeline/OutcomeRecorder.h"
#include "pipeline/ProcessedMarker.h"
#include "platform/fs/PathNames.h"
#include "platform/imageio/DecodeLimits.h"
#include "platform/imageio/ImageSource.h"

#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string_view>

namespace velmora {

namespace {

using fs::PathNames::displayPath;
using fs::PathNames::joined;
using fs::PathNames::lastComponent;
using fs::PathNames::nameParts;
using fs::PathNames::parentFolder;
using fs::PathNames::withExtension;

// ".velmora-<UUID>.tmp": hidden, so that the watcher and the user's file manager pass it by.
std::string temporaryName()
{
    return ".velmora-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".tmp";
}

// minimumFileSizeKB × 1024, saturated where the product leaves the 64-bit range.
std::int64_t thresholdBytes(std::int64_t kilobytes)
{
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(kilobytes, std::int64_t {1024}, &bytes))
        return kilobytes > 0 ? std::numeric_limits<std::int64_t>::max()
                             : std::numeric_limits<std::int64_t>::min();
    return bytes;
}

// `name` when `isTaken` says it is free, else the first free "stem N.ext" for N = 2, 3, ...
// Bounded only so that a file system answering "taken" forever cannot hang the worker; the move
// that follows never replaces, so the last candidate is safe even if it is taken.
template<class IsTaken>
std::string freeName(const std::string &name, IsTaken isTaken)
{
    if (!isTaken(name))
        return name;
    const fs::PathNames::NameParts parts = nameParts(name);
    std::string candidate;
    for (std::uint32_t n = 2; n < 1'000'000; ++n) {
        candidate = withExtension(std::string(parts.stem) + " " + std::to_string(n), parts.extension);
        if (!isTaken(candidate))
            break;
    }
    return candidate;
}

bool isMissing(const std::error_code &error)
{
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// Enough of a file's beginning for the image service to tell every format it knows.
constexpr std::size_t sniffLength = 4096;

// Whether `name` is `base` or one of the free names freeName() gives after it ("stem N.ext").
bool isFreeNameOf(std::string_view name, const std::string &base)
{
    if (name == base)
        return true;
    const fs::PathNames::NameParts parts = nameParts(base);
    const std::string stem = std::string(parts.stem) + " ";
    const std::string tail = parts.extension.empty() ? std::string() : "." + std::string(parts.extension);
    if (name.size() <= stem.size() + tail.size() || !name.starts_with(stem) || !name.ends_with(tail))
        return false;
    const std::string_view number = name.substr(stem.size(), name.size() - stem.size() - tail.size());
    return number.front() != '0'
        && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isSameFile(const fs::FileStatus &a, const fs::FileStatus &b)
{
    return a.device == b.device && a.inode == b.inode;
}

} // namespace

FileProcessor::FileProcessor(TrashOperation trash, fs::FileSystem &fileSystem,
    const OutcomeRecorder *recorder, std::string journalFolder)
    : m_fileSystem(fileSystem)
    , m_trash(std::move(trash))
    , m_recorder(recorder)
    , m_journal(journalFolder.empty()
              ? nullptr
              : std::make_shared<PlacementJournal>(std::move(journalFolder), fileSystem))
    , m_compressor([](std::span<const std::uint8_t> data, const CompressionOptions &options) {
        return ImageCompressor::compress(data, options);
    })
    , m_worker("velmora.files")
{ }

FileProcessor::~FileProcessor() = default;

bool FileProcessor::canRecordReplacement() const
{
    return !m_recorder || m_recorder->canKeepRecords();
}

void FileProcessor::setCompressor(Compressor compressor)
{
    m_compressor = std::move(compressor);
}

QFuture<ProcessingOutcome> FileProcessor::process(std::string path, FolderRule rule)
{
    return m_worker.run<ProcessingOutcome>(
        [this, path = std::move(path), rule = std::move(rule)] { return processNow(path, rule); });
}

QFuture<void> FileProcessor::restore(ActivityRecord record)
{
    return m_worker.run<void>([this, record = std::move(record)] {
        if (auto restored = restoreNow(record); !restored)
            throw restored.error();
    });
}

QFuture<QList<ActivityRecord>> FileProcessor::recoverPlacements()
{
    return m_worker.run<QList<ActivityRecord>>([this] { return recoverNow(); });
}

void FileProcessor::forgetPlacement(QUuid recordID)
{
    if (m_journal)
        m_worker.post([journal = m_journal, recordID] { journal->forget(recordID); });
}

ProcessingOutcome FileProcessor::processNow(const std::string &path, const FolderRule &rule)
{
    const std::string fileName(lastComponent(path));
    const QString name = displayPath(fileName); // for patterns and messages only
    const auto skipped = [&](SkipReason reason) { return ProcessingOutcome::Skipped {path, reason}; };

    // The cheap checks come first; none of them reads the file's content.
    const std::optional<ImageFormat> format =
        ImageFormat::fromPathExtension(fs::PathNames::extension(fileName));
    if (!format || !rule.formats.contains(*format))
        return skipped(SkipReason::unsupportedFormat);
    if (ProcessedMarker::isMarked(path, m_fileSystem))
        return skipped(SkipReason::alreadyProcessed);
    if (GlobList(rule.ignorePatterns).matches(name))
        return skipped(SkipReason::ignoredByPattern);
    const bool replaces = rule.outputBehavior == OutputBehavior::replaceOriginal;
    if (replaces && !canRecordReplacement())
        return skipped(SkipReason::cannotRecord);
    fs::Result<Source> source = openSource(path);
    if (!source)
        return skipped(SkipReason::unreadable); // also a link: never followed
    const std::int64_t size = source->status.size;
    if (size < thresholdBytes(rule.minimumFileSizeKB))
        return skipped(SkipReason::tooSmall);
    // A file larger than the whole decode budget could not be decoded within it anyway: it is
    // never read into memory (a huge download named .png must not take the machine's memory).
    if (size > imageio::DecodeLimits {}.maxDecodeBytes)
        return skipped(SkipReason::unreadable);

    // A marker says the file will never change into something worth trying again; it is set only
    // on the version that was examined.
    const auto markedSkip = [&](SkipReason reason) {
        return skipped(markIfUnchanged(*source) ? reason : SkipReason(SkipReason::sourceChanged));
    };

    // Its first bytes say what it is before the rest is read, as the engine would say it: no
    // image (yet - it may still be being written) or one of another format.
    const fs::Result<std::vector<std::uint8_t>> head = m_fileSystem.readAt(source->file, 0, sniffLength);
    if (!head)
        return skipped(SkipReason::unreadable);
    const std::optional<imageio::ImageType> type = imageio::ImageSource::typeOf(*head);
    if (!type)
        return skipped(SkipReason::unreadable);
    if (!ImageFormat::fromTypeIdentifier(imageio::typeIdentifier(*type)))
        return markedSkip(SkipReason::unsupportedFormat);
    // Still being written: some process has it open for writing, or parts of it are not there
    // yet. Its writer's next write or its close brings it back.
    if (isBeingWritten(*source))
        return skipped(SkipReason::sourceChanged);

    // The bytes compressed are those of the version opened, read through its descriptor.
    const fs::Result<std::vector<std::uint8_t>> bytes = m_fileSystem.readFile(source->file);
    if (!bytes)
        return skipped(SkipReason::unreadable);
    if (static_cast<std::int64_t>(bytes->size()) != size)
        return skipped(SkipReason::sourceChanged); // written to while it was read

    const QString compressFailure = QStringLiteral("Couldn't compress ") + name + QStringLiteral(".");
    std::optional<ImageCompressor::Result> compressed;
    try {
        compressed = m_compressor(*bytes, rule.compressionOptions());
    } catch (const std::exception &) { // out of memory on a huge image, for one
        return ProcessingOutcome::Failed {path, compressFailure};
    }
    if (!*compressed) {
        switch (compressed->error()) {
        case CompressionError::unreadable:
            return skipped(SkipReason::unreadable); // perhaps still being written: try again later
        case CompressionError::unsupportedFormat:
            return markedSkip(SkipReason::unsupportedFormat);
        case CompressionError::multipleFrames:
            return markedSkip(SkipReason::multipleFrames);
        case CompressionError::encodingFailed:
            break;
        case CompressionError::tooLarge:
            // Beyond what can be decoded and encoded within the memory budget: no point in retrying.
            return ProcessingOutcome::Failed {path,
                QStringLiteral("Couldn't compress ") + name
                    + QStringLiteral(": too large to compress safely.")};
        }
        return ProcessingOutcome::Failed {path, compressFailure};
    }
    const CompressionResult &result = **compressed;

    if (static_cast<double>(result.data.size()) >= static_cast<double>(size) * bailoutRatio)
        return markedSkip(SkipReason::noGain);
    if (replaces && !canRecordReplacement()) // a save failed while this one was compressed
        return skipped(SkipReason::cannotRecord);

    ActivityRecord record {.ruleID = rule.id};
    const fs::Result<std::optional<Placement>> placed = place(result, *source, rule.outputBehavior, record);
    if (!placed) {
        return ProcessingOutcome::Failed {path,
            QStringLiteral("Couldn't save the compressed ") + name + QStringLiteral(": ")
                + QString::fromStdString(placed.error().message())};
    }
    if (!*placed)
        return skipped(SkipReason::sourceChanged); // its new version brings its own event

    const Placement &placement = **placed;
    record.fileName = displayPath(lastComponent(placement.output));
    record.originalPath = path;
    record.outputPath = placement.output;
    record.backupPath = placement.backup;
    record.originalSize = size;
    record.compressedSize = static_cast<qint64>(result.data.size());
    record.behavior = rule.outputBehavior;
    return ProcessingOutcome::Compressed {std::move(record), rule};
}

fs::Result<FileProcessor::Source> FileProcessor::openSource(const std::string &path)
{
    Source source;
    source.path = path;
    source.name = std::string(lastComponent(path));
    fs::Result<fs::FileDescriptor> folder = m_fileSystem.openFolder(std::string(parentFolder(path)));
    if (!folder)
        return std::unexpected(folder.error());
    source.folder = std::move(*folder);
    fs::Result<fs::FileDescriptor> file = m_fileSystem.openFile(source.folder, source.name);
    if (!file)
        return std::unexpected(file.error());
    source.file = std::move(*file);
    const fs::Result<fs::FileStatus> status = m_fileSystem.status(source.file);
    if (!status)
        return std::unexpected(status.error());
    if (!status->isRegularFile)
        return std::unexpected(std::error_code(EINVAL, std::system_category()));
    source.status = *status;
    return source;
}

// Whether the source's name still holds the version that was read: the same file, unwritten.
bool FileProcessor::isUnchanged(const Source &source)
{
    const fs::Result<fs::FileStatus> now = m_fileSystem.statusAt(source.folder, source.name);
    return now && now->isSameVersionAs(source.status);
}

// Whether a writer still has the file open or it has holes. A check that cannot be made says no:
// the version checks before placement still hold.
bool FileProcessor::isBeingWritten(const Source &source)
{
    const fs::Result<bool> open = m_fileSystem.isOpenForWriting(source.file);
    if (open && *open)
        return true;
    const fs::Result<bool> holes = m_fileSystem.hasHoles(source.file);
    return holes && *holes;
}

// Marks the source when its name still holds the version that was read; false (and no marker)
// when it does not. The marker goes on through the descriptor, so onto that very file; a write
// that slips in between the check and the marker shows afterwards, and the marker is taken off
// again, so that the new version is looked at on its own event.
bool FileProcessor::markIfUnchanged(const Source &source)
{
    if (!isUnchanged(source))
        return false;
    if (!ProcessedMarker::mark(source.file, m_fileSystem))
        return true; // best effort: nothing was set, so nothing is hidden
    const fs::Result<fs::FileStatus> now = m_fileSystem.status(source.file);
    if (now && now->isSameVersionAs(source.status))
        return true;
    (void)ProcessedMarker::unmark(source.file, m_fileSystem);
    return false;
}

// The hidden temporary file with the result, whole and synced, carrying the marker (which
// travels with it when it moves) and the original's permission bits and group.
fs::Result<fs::FileDescriptor> FileProcessor::writeTemporary(const fs::FileDescriptor &folder,
    const std::string &name, const CompressionResult &output, const Source &source, OutputBehavior behavior)
{
    fs::Result<fs::FileDescriptor> file = m_fileSystem.createFile(folder, name); // 0600
    if (!file)
        return file;
    // A private photo stays private, and one the user shares stays shared. Only the permission
    // bits travel: set-user-ID, set-group-ID and sticky mean nothing on an image, and a program
    // should never hand them out on files of its own making. Where the user may not give the
    // original's group, the result keeps the user's and no group permissions.
    (void)m_fileSystem.setPermissions(*file, source.status.permissions & 0777, source.status.group);
    ProcessedMarker::mark(*file, m_fileSystem);
    // The write fsyncs, so the move that follows publishes complete contents.
    if (fs::Status written = m_fileSystem.writeFile(*file, output.data); !written) {
        (void)m_fileSystem.remove(folder, name); // whatever part of it got written
        return std::unexpected(written.error());
    }
    if (behavior == OutputBehavior::replaceOriginal)
        (void)m_fileSystem.setDates(*file, source.status.modificationTime, source.status.accessTime);
    return file;
}

fs::Result<std::optional<FileProcessor::Placement>> FileProcessor::place(const CompressionResult &output,
    const Source &source, OutputBehavior behavior, const ActivityRecord &record)
{
    const std::string directory(parentFolder(source.path));
    const fs::PathNames::NameParts originalName = nameParts(source.name);
    // An unchanged format keeps the extension exactly as written (IMG_1.JPG stays .JPG).
    const std::string extension(
        output.format == output.sourceFormat ? originalName.extension : output.format.fileExtension());

    fs::FileDescriptor subfolder;
    const fs::FileDescriptor *target = &source.folder;
    std::string targetPath = directory;
    std::string stem(originalName.stem);
    switch (behavior) {
    case OutputBehavior::replaceOriginal:
        break;
    case OutputBehavior::subfolder: {
        // Opened without following a link: a link there is in the way like a file, so results
        // never land outside the folder.
        fs::Result<fs::FileDescriptor> opened =
            m_fileSystem.openSubfolder(source.folder, std::string(OutputBehavior::subfolderName));
        if (!opened)
            return std::unexpected(opened.error());
        subfolder = std::move(*opened);
        target = &subfolder;
        targetPath = joined(directory, OutputBehavior::subfolderName);
        break;
    }
    case OutputBehavior::suffix:
        stem += OutputBehavior::suffixText;
        break;
    }
    const std::string name = withExtension(stem, extension);
    const std::string temporary = temporaryName();

    // The intent first, durably, so that a crash from here on can be put right.
    bool isJournaled = false;
    if (m_journal) {
        PlacementJournal::Entry entry {
            record, targetPath, temporary, name, source.status, PlacementJournal::digestOf(output.data)};
        entry.record.originalPath = source.path;
        entry.record.outputPath = joined(targetPath, name);
        entry.record.fileName = displayPath(name);
        entry.record.originalSize = source.status.size;
        entry.record.compressedSize = static_cast<qint64>(output.data.size());
        entry.record.behavior = behavior;
        if (fs::Status begun = m_journal->begin(entry); begun)
            isJournaled = true;
        else if (behavior == OutputBehavior::replaceOriginal)
            return std::unexpected(begun.error());
    }
    // The placement is over without a result: nothing is left to put right.
    const auto forgetIntent = [&] {
        if (isJournaled)
            m_journal->forget(record.id);
    };

    if (fs::Result<fs::FileDescriptor> written = writeTemporary(*target, temporary, output, source, behavior);
        !written) {
        forgetIntent();
        return std::unexpected(written.error());
    }
    const auto discard = [&] {
        (void)m_fileSystem.remove(*target, temporary);
        forgetIntent();
    };
    const auto failed = [&](std::error_code error) -> fs::Result<std::optional<Placement>> {
        discard();
        return std::unexpected(error);
    };
    const auto changed = [&]() -> fs::Result<std::optional<Placement>> {
        discard();
        return std::optional<Placement>();
    };

    if (behavior != OutputBehavior::replaceOriginal) {
        if (!isUnchanged(source))
            return changed();
        const std::string final = uniqueName(*target, name);
        if (fs::Status moved = m_fileSystem.move(*target, temporary, *target, final); !moved)
            return failed(moved.error());
        // Best effort: the result is in place and visible whether or not the folder could be synced.
        (void)m_fileSystem.syncFolder(*target);
        // The untouched original must not be processed again - unless it has changed meanwhile.
        (void)markIfUnchanged(source);
        return Placement {joined(targetPath, final), std::nullopt};
    }

    if (!isUnchanged(source))
        return changed();
    const fs::Result<std::string> backup = moveToTrash(source.path);
    if (!backup)
        return failed(backup.error());
    // A version saved between the check and the move went to the Trash instead: it goes back.
    if (!isInTrash(*backup, source)) {
        if (fs::Status back = putBack(*backup, source); !back) {
            // Still in the Trash, listed there; the journal keeps the intent, so that recovery
            // tries again to bring it back.
            (void)m_fileSystem.remove(*target, temporary);
            return std::unexpected(back.error());
        }
        return changed();
    }
    // With an unchanged extension this is the original's own name, free now.
    const std::string final = uniqueName(source.folder, name);
    if (fs::Status moved = m_fileSystem.move(source.folder, temporary, source.folder, final); !moved) {
        const bool isBack = putBack(*backup, source).has_value(); // else it stays in the Trash, listed there
        (void)m_fileSystem.remove(*target, temporary);
        if (isBack)
            forgetIntent();
        return std::unexpected(moved.error());
    }
    (void)m_fileSystem.syncFolder(source.folder);
    return Placement {joined(targetPath, final), *backup};
}

// Whether the item the Trash took is the version that was read.
bool FileProcessor::isInTrash(const std::string &backup, const Source &source)
{
    const fs::Result<fs::FileDescriptor> folder = m_fileSystem.openFolder(std::string(parentFolder(backup)));
    if (!folder)
        return false;
    const fs::Result<fs::FileStatus> trashed =
        m_fileSystem.statusAt(*folder, std::string(lastComponent(backup)));
    return trashed && trashed->isSameVersionAs(source.status);
}

// Moves an original back from the Trash: to its own name, or to a free one when a file has taken
// that name meanwhile.
fs::Status FileProcessor::putBack(const std::string &backup, const Source &source)
{
    const std::string destination = joined(parentFolder(source.path), uniqueName(source.folder, source.name));
    fs::Status moved = m_fileSystem.move(backup, destination);
    if (moved)
        (void)m_fileSystem.forgetTrashedItem(backup);
    return moved;
}

std::string FileProcessor::uniqueName(const fs::FileDescriptor &folder, const std::string &name)
{
    return freeName(
        name, [&](const std::string &candidate) { return m_fileSystem.exists(folder, candidate); });
}

std::string FileProcessor::uniquePath(const std::string &path)
{
    if (!m_fileSystem.exists(path))
        return path;
    const std::string_view folder = parentFolder(path);
    return joined(folder, freeName(std::string(lastComponent(path)), [&](const std::string &candidate) {
        return m_fileSystem.exists(joined(folder, candidate));
    }));
}

// --- recovery ---

QList<ActivityRecord> FileProcessor::recoverNow()
{
    QList<ActivityRecord> records;
    if (!m_journal)
        return records;
    for (const PlacementJournal::Entry &entry : m_journal->entries()) {
        if (std::optional<ActivityRecord> record = recover(entry))
            records.append(std::move(*record));
        else
            m_journal->forget(entry.record.id);
    }
    return records;
}

// Whether the file `name` in `folder` is the placement's result, whole: its size and digest.
bool FileProcessor::holdsResult(
    const fs::FileDescriptor &folder, const std::string &name, const PlacementJournal::Entry &entry)
{
    const fs::Result<fs::FileStatus> status = m_fileSystem.statusAt(folder, name);
    if (!status || !status->isRegularFile || status->size != entry.record.compressedSize)
        return false;
    const fs::Result<fs::FileDescriptor> file = m_fileSystem.openFile(folder, name);
    if (!file)
        return false;
    const fs::Result<std::vector<std::uint8_t>> bytes = m_fileSystem.readFile(*file);
    return bytes && PlacementJournal::digestOf(*bytes) == entry.resultDigest;
}

// The name the result took, if it made it to one: the destination or a free name after it.
std::optional<std::string> FileProcessor::findResult(
    const fs::FileDescriptor &folder, const PlacementJournal::Entry &entry)
{
    const fs::Result<std::vector<std::string>> names = m_fileSystem.listFolder(folder.path());
    if (!names)
        return std::nullopt;
    // An identical result of an earlier placement may be there too: ours was born after the
    // entry was written, where the file system keeps birth times.
    const std::int64_t journaled = entry.record.date.toSecsSinceEpoch();
    const auto isBornSince = [&](const std::string &name) {
        const fs::Result<fs::FileAttributes> attributes =
            m_fileSystem.attributes(joined(folder.path(), name));
        return !attributes || !attributes->creationDate || attributes->creationDate->seconds >= journaled - 1;
    };
    for (const std::string &name : *names) {
        if (isFreeNameOf(name, entry.destinationName) && holdsResult(folder, name, entry)
            && isBornSince(name))
            return name;
    }
    return std::nullopt;
}

// The name the original has in its folder: its own, or a free one after it that it was put back
// under. Recognised by its device and inode.
std::optional<std::string> FileProcessor::findOriginal(
    const fs::FileDescriptor &folder, const std::string &name, const fs::FileStatus &original)
{
    const auto isOriginal = [&](const std::string &candidate) {
        const fs::Result<fs::FileStatus> status = m_fileSystem.statusAt(folder, candidate);
        return status && isSameFile(*status, original);
    };
    if (isOriginal(name))
        return name;
    const fs::Result<std::vector<std::string>> names = m_fileSystem.listFolder(folder.path());
    if (!names)
        return std::nullopt;
    for (const std::string &candidate : *names) {
        if (candidate != name && isFreeNameOf(candidate, name) && isOriginal(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<ActivityRecord> FileProcessor::recover(const PlacementJournal::Entry &entry)
{
    const ActivityRecord &intended = entry.record;
    const std::string &originalPath = intended.originalPath;
    const std::string originalName(lastComponent(originalPath));
    const bool replaces = intended.behavior == OutputBehavior::replaceOriginal;

    fs::Result<fs::FileDescriptor> target = m_fileSystem.openFolder(entry.folder);
    fs::Result<fs::FileDescriptor> sourceFolder =
        m_fileSystem.openFolder(std::string(parentFolder(originalPath)));

    // Where the result is: still under its temporary name, or already under its final one.
    bool hasTemporary = false;
    bool isTemporaryWhole = false;
    std::optional<std::string> placed;
    if (target) {
        hasTemporary = m_fileSystem.exists(*target, entry.temporaryName);
        if (hasTemporary)
            isTemporaryWhole = holdsResult(*target, entry.temporaryName, entry);
        else
            placed = findResult(*target, entry);
    }

    // Where the original is: in its folder, or in the Trash. A record in the Trash whose item
    // never arrived is dropped.
    const std::optional<std::string> originalHere =
        sourceFolder ? findOriginal(*sourceFolder, originalName, entry.original) : std::nullopt;
    std::optional<std::string> trashed;
    bool isTrashedVersion = false;
    if (replaces) {
        const fs::Result<std::vector<fs::TrashEntry>> entries = m_fileSystem.trashEntries(originalPath);
        for (const fs::TrashEntry &item : entries ? *entries : std::vector<fs::TrashEntry> {}) {
            if (!item.hasItem) {
                (void)m_fileSystem.forgetTrashedItem(item.itemPath);
                continue;
            }
            const fs::Result<fs::FileStatus> status = m_fileSystem.status(item.itemPath);
            if (!trashed && status && isSameFile(*status, entry.original)) {
                trashed = item.itemPath;
                isTrashedVersion = status->isSameVersionAs(entry.original);
            }
        }
    }

    const auto recordFor = [&](const std::string &name, std::optional<std::string> backup) {
        ActivityRecord record = intended;
        record.fileName = displayPath(name);
        record.outputPath = joined(entry.folder, name);
        record.backupPath = std::move(backup);
        return record;
    };
    // The result takes its name (the first free one), as the placement would have done.
    const auto finish = [&]() -> std::optional<std::string> {
        const std::string final = uniqueName(*target, entry.destinationName);
        if (!m_fileSystem.move(*target, entry.temporaryName, *target, final))
            return std::nullopt;
        (void)m_fileSystem.syncFolder(*target);
        return final;
    };
    // The original that went to the Trash comes back: under its own name, or a free one.
    const auto putOriginalBack = [&] {
        if (!trashed || !sourceFolder)
            return;
        const std::string destination =
            joined(parentFolder(originalPath), uniqueName(*sourceFolder, originalName));
        if (m_fileSystem.move(*trashed, destination)) {
            (void)m_fileSystem.forgetTrashedItem(*trashed);
            (void)m_fileSystem.syncFolder(*sourceFolder);
        }
    };
    // The original beside the result is marked, as the placement would have done - if it is still
    // the version that was read.
    const auto markOriginal = [&] {
        if (fs::Result<Source> source = openSource(originalPath);
            source && source->status.isSameVersionAs(entry.original))
            (void)markIfUnchanged(*source);
    };

    if (placed) {
        // Done before the crash: only the record may be missing.
        if (!replaces)
            markOriginal();
        return recordFor(*placed, replaces ? trashed : std::nullopt);
    }
    if (isTemporaryWhole) {
        if (replaces && trashed && isTrashedVersion) {
            if (std::optional<std::string> final = finish())
                return recordFor(*final, trashed);
        } else if (replaces && !trashed && !originalHere) {
            // The original has gone by other hands: the result is the picture's only copy.
            if (std::optional<std::string> final = finish())
                return recordFor(*final, std::nullopt);
        } else if (!replaces && originalHere == originalName) {
            const fs::Result<fs::FileStatus> now = m_fileSystem.statusAt(*sourceFolder, originalName);
            if (now && now->isSameVersionAs(entry.original)) {
                if (std::optional<std::string> final = finish()) {
                    markOriginal();
                    return recordFor(*final, std::nullopt);
                }
            }
        }
    }
    // Rolled back: no result, and the original where it was.
    if (hasTemporary)
        (void)m_fileSystem.remove(*target, entry.temporaryName);
    putOriginalBack();
    return std::nullopt;
}

std::expected<void, RestoreFailure> FileProcessor::restoreNow(const ActivityRecord &record)
{
    // Takes the compressed file away; one that is already gone is fine. Only a file that still
    // carries our marker is deleted outright: anything else at that name may be the user's own by
    // now (saved over it, copied in), so it goes to the Trash where it can be put back.
    const auto removeOutput = [&]() -> fs::Status {
        const std::string &output = record.outputPath;
        if (!ProcessedMarker::isMarked(output, m_fileSystem)) {
            const fs::Result<std::string> trashed = moveToTrash(output);
            if (!trashed && !isMissing(trashed.error()))
                return std::unexpected(trashed.error());
            return {};
        }
        fs::Status removed = m_fileSystem.remove(output);
        if (!removed && isMissing(removed.error()))
            return {};
        return removed;
    };

    if (record.behavior != OutputBehavior::replaceOriginal) {
        // The original never moved.
        if (fs::Status removed = removeOutput(); !removed)
            return std::unexpected(RestoreFailure(removed.error()));
        return {};
    }

    const std::string backup = record.backupPath.value_or(std::string());
    if (backup.empty() || !m_fileSystem.exists(backup))
        return std::unexpected(RestoreFailure(RestoreError::originalMissing));
    if (fs::Status removed = removeOutput(); !removed)
        return std::unexpected(RestoreFailure(removed.error()));
    const std::string destination = uniquePath(record.originalPath);
    // So that the watcher leaves the returning original alone.
    ProcessedMarker::mark(backup, m_fileSystem);
    if (fs::Status moved = m_fileSystem.move(backup, destination); !moved)
        return std::unexpected(RestoreFailure(moved.error()));
    // The item has left the Trash: its record there would show a stale entry.
    (void)m_fileSystem.forgetTrashedItem(backup);
    return {};
}

fs::Result<std::string> FileProcessor::moveToTrash(const std::string &path)
{
    if (m_trash)
        return m_trash(path);
    fs::Result<std::string> inTrash = m_fileSystem.trash(path);
    if (inTrash && inTrash->empty())
        return std::unexpected(std::error_code(EIO, std::system_category()));
    return inTrash;
}

} // namespace velmora
