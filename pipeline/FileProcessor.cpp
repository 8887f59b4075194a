#include "pipeline/FileProcessor.h"

#include "core/GlobList.h"
#include "core/ImageFormat.h"
#include "pipeline/ProcessedMarker.h"
#include "platform/fs/PathNames.h"

#include <QUuid>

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
using fs::PathNames::nativePath;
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

bool isMissing(const std::error_code &error)
{
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

} // namespace

FileProcessor::FileProcessor(TrashOperation trash, fs::FileSystem &fileSystem)
    : m_fileSystem(fileSystem)
    , m_trash(std::move(trash))
    , m_compressor([](const std::filesystem::path &file, const CompressionOptions &options) {
        return ImageCompressor::compress(file, options);
    })
    , m_worker("velmora.files")
{ }

FileProcessor::~FileProcessor() = default;

void FileProcessor::setCompressor(Compressor compressor)
{
    m_compressor = std::move(compressor);
}

QFuture<ProcessingOutcome> FileProcessor::process(QString path, FolderRule rule)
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

ProcessingOutcome FileProcessor::processNow(const QString &path, const FolderRule &rule)
{
    const std::string file = nativePath(path);
    const std::string fileName(lastComponent(file));
    const QString name = displayPath(fileName);
    const auto skipped = [&](SkipReason reason) { return ProcessingOutcome::Skipped {path, reason}; };

    // The cheap checks come first; none of them reads the file's content.
    const std::optional<ImageFormat> format =
        ImageFormat::fromPathExtension(fs::PathNames::extension(fileName));
    if (!format || !rule.formats.contains(*format))
        return skipped(SkipReason::unsupportedFormat);
    if (ProcessedMarker::isMarked(file, m_fileSystem))
        return skipped(SkipReason::alreadyProcessed);
    if (GlobList(rule.ignorePatterns).matches(name))
        return skipped(SkipReason::ignoredByPattern);
    const fs::Result<fs::FileAttributes> attributes = m_fileSystem.attributes(file);
    if (!attributes)
        return skipped(SkipReason::unreadable);
    const std::int64_t size = attributes->size;
    if (size < thresholdBytes(rule.minimumFileSizeKB))
        return skipped(SkipReason::tooSmall);

    const QString compressFailure = QStringLiteral("Couldn't compress ") + name + QStringLiteral(".");
    std::optional<ImageCompressor::Result> compressed;
    try {
        compressed = m_compressor(std::filesystem::path(file), rule.compressionOptions());
    } catch (const std::exception &) { // out of memory on a huge image, for one
        return ProcessingOutcome::Failed {path, compressFailure};
    }
    if (!*compressed) {
        switch (compressed->error()) {
        case CompressionError::unreadable:
            return skipped(SkipReason::unreadable); // perhaps still being written: try again later
        case CompressionError::unsupportedFormat:
            ProcessedMarker::mark(file, m_fileSystem);
            return skipped(SkipReason::unsupportedFormat);
        case CompressionError::multipleFrames:
            ProcessedMarker::mark(file, m_fileSystem);
            return skipped(SkipReason::multipleFrames);
        case CompressionError::encodingFailed:
            break;
        }
        return ProcessingOutcome::Failed {path, compressFailure};
    }
    const CompressionResult &result = **compressed;

    if (static_cast<double>(result.data.size()) >= static_cast<double>(size) * bailoutRatio) {
        ProcessedMarker::mark(file, m_fileSystem);
        return skipped(SkipReason::noGain);
    }

    const fs::Result<Placement> placed = place(result, file, *attributes, rule.outputBehavior);
    if (!placed) {
        return ProcessingOutcome::Failed {path,
            QStringLiteral("Couldn't save the compressed ") + name + QStringLiteral(": ")
                + QString::fromStdString(placed.error().message())};
    }

    ActivityRecord record {
        .fileName = displayPath(lastComponent(placed->output)),
        .originalPath = path,
        .outputPath = displayPath(placed->output),
        .backupPath = placed->backup ? std::optional(displayPath(*placed->backup)) : std::nullopt,
        .originalSize = size,
        .compressedSize = static_cast<qint64>(result.data.size()),
        .behavior = rule.outputBehavior,
        .ruleID = rule.id,
    };
    return ProcessingOutcome::Compressed {std::move(record), rule};
}

fs::Result<FileProcessor::Placement> FileProcessor::place(const CompressionResult &output,
    const std::string &original, const fs::FileAttributes &attributes, OutputBehavior behavior)
{
    const std::string directory(parentFolder(original));
    const fs::PathNames::NameParts originalName = nameParts(lastComponent(original));
    // An unchanged format keeps the extension exactly as written (IMG_1.JPG stays .JPG).
    const std::string extension(
        output.format == output.sourceFormat ? originalName.extension : output.format.fileExtension());

    std::string folder = directory;
    std::string stem(originalName.stem);
    switch (behavior) {
    case OutputBehavior::replaceOriginal:
        break;
    case OutputBehavior::subfolder:
        folder = joined(directory, OutputBehavior::subfolderName);
        if (fs::Status made = m_fileSystem.createFolder(folder); !made)
            return std::unexpected(made.error());
        break;
    case OutputBehavior::suffix:
        stem += OutputBehavior::suffixText;
        break;
    }
    const std::string destination = joined(folder, withExtension(stem, extension));

    // The plain write fsyncs, so the move below publishes complete contents.
    const std::string temporary = joined(folder, temporaryName());
    if (fs::Status written = m_fileSystem.writeFile(temporary, output.data); !written) {
        (void)m_fileSystem.remove(temporary); // whatever part of it got written
        return std::unexpected(written.error());
    }
    // The marker travels with the file when it moves.
    ProcessedMarker::mark(temporary, m_fileSystem);

    const auto failed = [&](std::error_code error) -> fs::Result<Placement> {
        (void)m_fileSystem.remove(temporary);
        return std::unexpected(error);
    };

    if (behavior != OutputBehavior::replaceOriginal) {
        const std::string final = uniqueURL(destination);
        if (fs::Status moved = m_fileSystem.move(temporary, final); !moved)
            return failed(moved.error());
        // The untouched original must not be processed again.
        ProcessedMarker::mark(original, m_fileSystem);
        return Placement {final, std::nullopt};
    }

    (void)m_fileSystem.setDates(
        temporary, attributes.creationDate, attributes.modificationDate, attributes.accessDate);
    const fs::Result<std::string> backup = moveToTrash(original);
    if (!backup)
        return failed(backup.error());
    // With an unchanged extension this is the original's own name, free now.
    const std::string final = uniqueURL(destination);
    if (fs::Status moved = m_fileSystem.move(temporary, final); !moved) {
        // Put the original back; if even that fails it stays in the Trash, listed there.
        if (m_fileSystem.move(*backup, original))
            (void)m_fileSystem.forgetTrashedItem(*backup);
        return failed(moved.error());
    }
    return Placement {final, *backup};
}

std::string FileProcessor::uniqueURL(const std::string &path)
{
    if (!m_fileSystem.exists(path))
        return path;
    const std::string folder(parentFolder(path));
    const fs::PathNames::NameParts parts = nameParts(lastComponent(path));
    // Bounded only so that a file system answering "exists" forever cannot hang the worker; the
    // move that follows never replaces, so the last candidate is safe even if it is taken.
    std::string candidate;
    for (std::uint32_t n = 2; n < 1'000'000; ++n) {
        const std::string stem = std::string(parts.stem) + " " + std::to_string(n);
        candidate = joined(folder, withExtension(stem, parts.extension));
        if (!m_fileSystem.exists(candidate))
            break;
    }
    return candidate;
}

std::expected<void, RestoreFailure> FileProcessor::restoreNow(const ActivityRecord &record)
{
    // Takes the compressed file away; one that is already gone is fine. Only a file that still
    // carries our marker is deleted outright: anything else at that name may be the user's own by
    // now (saved over it, copied in), so it goes to the Trash where it can be put back.
    const auto removeOutput = [&]() -> fs::Status {
        const std::string output = nativePath(record.outputPath);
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

    const std::string backup = record.backupPath ? nativePath(*record.backupPath) : std::string();
    if (backup.empty() || !m_fileSystem.exists(backup))
        return std::unexpected(RestoreFailure(RestoreError::originalMissing));
    if (fs::Status removed = removeOutput(); !removed)
        return std::unexpected(RestoreFailure(removed.error()));
    const std::string destination = uniqueURL(nativePath(record.originalPath));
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
