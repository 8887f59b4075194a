#pragma once

#include "core/ActivityRecord.h"
#include "core/CompressionOptions.h"
#include "core/CompressionResult.h"
#include "core/FolderRule.h"
#include "core/OutputBehavior.h"
#include "core/ProcessingOutcome.h"
#include "core/SerialWorker.h"
#include "engine/ImageCompressor.h"
#include "pipeline/PlacementJournal.h"
#include "pipeline/RestoreFailure.h"
#include "platform/fs/FileSystem.h"

#include <QFuture>
#include <QList>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace velmora {

class OutcomeRecorder;

// Decides for one image file whether to touch it, compresses it, places the result where the
// rule says, and undoes a result on request.
//
// A serialized worker: it owns one thread, and process() and restore() are queued in call order
// (from any thread) and run there one at a time, so at most one image is compressed and no two
// placements interleave. Callers get a QFuture and continue with `.then(context, ...)`. The
// destructor lets queued work finish, then joins the thread; it must not run on that thread.
//
// Files are never overwritten: a result is written (and fsynced) to a hidden temporary file
// ".velmora-<UUID>.tmp" in the target folder, created 0600 so that nobody else can read it while it
// is written, given the original's permission bits (and group, where the user may set it), and
// moved to a free name with a move that fails when the name is taken; the folder is synced after
// that move. A replaced original goes to the Trash first and is moved back when the result cannot
// take its place.
//
// The file is read through one descriptor opened without following a link at its name (a link is
// never read, marked or replaced), and its status at that moment is the version that gets
// compressed. A file saved again or replaced by then - seen by its device, inode, size and
// modification time - gets nothing: the result is dropped, nothing is placed or marked, and the
// outcome is the silent skip sourceChanged, so its next event brings it back (see place()). So
// does a file that some process still has open for writing, or that has holes (being filled out
// of order): its writer's next write or close brings it back. Only the first bytes are read
// before the content says it is an image the engine may take.
//
// With a journal folder, every placement is written to a PlacementJournal before it changes
// anything in the user's folder, so that recoverNow() can finish or roll back whatever a crash
// cut short. The entry of a placement that put a result in place stays until the application
// has stored the record and calls forgetPlacement().
//
// Paths are the system's bytes throughout (std::string), from the caller to the record: a name
// need not be UTF-8. They become text only to be shown.
class FileProcessor
{
public:
    // Moves a file to the Trash and answers its path inside the Trash.
    using TrashOperation = std::function<fs::Result<std::string>(const std::string &path)>;
    // The engine call on the bytes read from the file; replaceable for tests.
    using Compressor =
        std::function<ImageCompressor::Result(std::span<const std::uint8_t>, const CompressionOptions &)>;

    // A file opened for processing: its folder and its name in it (held open, so that every later
    // step works in that same folder), the descriptor it is read through, and its status when it
    // was opened - the version that is compressed and checked for again before anything is placed.
    struct Source
    {
        std::string path;
        fs::FileDescriptor folder;
        std::string name;
        fs::FileDescriptor file;
        fs::FileStatus status;
    };

    // Where place() put a result: the new visible file, and for replaceOriginal the original's
    // path inside the Trash.
    struct Placement
    {
        std::string output;
        std::optional<std::string> backup;
    };

    // A result is kept only when it is below 95 % of the original's size.
    static constexpr double bailoutRatio = 0.95;

    // Without a trash operation, originals go to the Trash through `fileSystem` (a trash that
    // answers no location counts as a generic I/O error). Every other file operation goes through
    // `fileSystem` as well. With a recorder (where the outcomes go), an original is replaced only
    // while the recorder can keep records: one in the Trash without a record could not be put back
    // from Velmora. The recorder must outlive the processor. Placements are journaled in
    // `journalFolder` when one is given.
    explicit FileProcessor(TrashOperation trash = {}, fs::FileSystem &fileSystem = fs::FileSystem::shared(),
        const OutcomeRecorder *recorder = nullptr, std::string journalFolder = {});
    ~FileProcessor();
    FileProcessor(const FileProcessor &) = delete;
    FileProcessor &operator=(const FileProcessor &) = delete;

    // Queues processNow(path, rule). The future ends with an outcome (with an exception only when
    // memory runs out outside the engine).
    QFuture<ProcessingOutcome> process(std::string path, FolderRule rule);
    // Queues restoreNow(record). On failure the future holds a RestoreFailure as its exception
    // (QFuture::onFailed receives it; waitForFinished() and result() rethrow it).
    QFuture<void> restore(ActivityRecord record);
    // Queues recoverNow(). Queue it before any other work, so that nothing is placed while the
    // placements a crash cut short are put right.
    QFuture<QList<ActivityRecord>> recoverPlacements();
    // The application has stored the record with this id (one recoverNow() or a compressed outcome
    // gave it): its journal entry goes, on the processor's thread, behind the work already queued.
    // PlacementRecorder calls it once a record is on disk.
    void forgetPlacement(QUuid recordID);
    // The journal, or null without a journal folder.
    const std::shared_ptr<PlacementJournal> &journal() const { return m_journal; }

    // The synchronous bodies of the queued operations. They do not queue: call them from the
    // worker or from tests, never alongside queued work.

    // The per-file decision: format by extension, marker, ignore patterns, whether a replacement
    // could be recorded, opening the file, size, compression, gain, placement, record. Never
    // throws; every way a file ends is an outcome. A link, or anything but a regular file, is
    // unreadable. A file whose rule replaces it is left alone, unmarked (cannotRecord), while the
    // recorder cannot keep records; that is asked before the file is read and again before it is
    // replaced.
    ProcessingOutcome processNow(const std::string &path, const FolderRule &rule);

    // Opens a regular file for processing; fails with ELOOP when its name is a link and EINVAL
    // when it is no regular file.
    fs::Result<Source> openSource(const std::string &path);

    // Puts a result of `source` in place for `behavior`. On any error the original is where it
    // was, no temporary file is left and nothing carries a final name. For replaceOriginal the
    // result gets the original's modification and access times (Linux cannot set a birth time, so
    // the creation date is not carried over).
    //
    // With a journal, the placement is journaled under `record`'s id (with its date and rule; the
    // sizes, paths and behaviour are taken from the arguments) before anything is written, and a
    // replaceOriginal placement that cannot be journaled fails with the journal's error: without
    // it a crash could leave the original in the Trash and no result in place. The others go on
    // unjournaled (a crash leaves at most a hidden temporary file beside an untouched original).
    // The entry is forgotten when the placement fails or is dropped; after a placement it stays.
    //
    // None (and nothing placed, nothing marked) when the file at the source's name is no longer
    // the version that was read. For subfolder and suffix that is checked right before the result
    // moves to its name, and the original is marked through its descriptor only if it is still
    // that version after the marker is set. For replaceOriginal it is checked before the original
    // goes to the Trash and again on what the Trash took: another version goes straight back, under
    // its own name or a free one.
    fs::Result<std::optional<Placement>> place(const CompressionResult &output, const Source &source,
        OutputBehavior behavior, const ActivityRecord &record = {});

    // `path` when nothing has that name, else the first free "stem N.ext" for N = 2, 3, ...
    std::string uniquePath(const std::string &path);

    // Undoes one record: deletes the compressed copy (suffix, subfolder), or deletes the result
    // and moves the original back from the Trash under a free name (replaceOriginal).
    std::expected<void, RestoreFailure> restoreNow(const ActivityRecord &record);

    // Finishes or rolls back every journaled placement that a crash cut short, so that the
    // folder holds the original or the result, the Trash holds the original only while the
    // result is in place, and no temporary file or Trash record without its item is left. A
    // placement is finished when its result was written whole and the original it read is still
    // that version (in its folder, or for replaceOriginal in the Trash); otherwise it is rolled
    // back. Answers the records of the placements whose result is in place - finished now, or
    // before the crash - that the application may not have stored yet: their entries stay until
    // forgetPlacement(). Safe to run again after a crash inside it.
    QList<ActivityRecord> recoverNow();

    // Replaces the engine call, for tests. Set it before queuing work.
    void setCompressor(Compressor compressor);

private:
    std::optional<ActivityRecord> recover(const PlacementJournal::Entry &entry);
    std::optional<std::string> findResult(
        const fs::FileDescriptor &folder, const PlacementJournal::Entry &entry);
    bool holdsResult(
        const fs::FileDescriptor &folder, const std::string &name, const PlacementJournal::Entry &entry);
    std::optional<std::string> findOriginal(
        const fs::FileDescriptor &folder, const std::string &name, const fs::FileStatus &original);
    bool isUnchanged(const Source &source);
    bool isBeingWritten(const Source &source);
    bool markIfUnchanged(const Source &source);
    fs::Result<fs::FileDescriptor> writeTemporary(const fs::FileDescriptor &folder, const std::string &name,
        const CompressionResult &output, const Source &source, OutputBehavior behavior);
    bool isInTrash(const std::string &backup, const Source &source);
    fs::Status putBack(const std::string &backup, const Source &source);
    std::string uniqueName(const fs::FileDescriptor &folder, const std::string &name);
    fs::Result<std::string> moveToTrash(const std::string &path);

    // Whether an original may go to the Trash now.
    bool canRecordReplacement() const;

    fs::FileSystem &m_fileSystem;
    TrashOperation m_trash;
    const OutcomeRecorder *m_recorder;
    std::shared_ptr<PlacementJournal> m_journal;
    Compressor m_compressor;
    // Last, so that it is destroyed first: queued work finishes while everything else still exists.
    SerialWorker m_worker;
};

} // namespace velmora
