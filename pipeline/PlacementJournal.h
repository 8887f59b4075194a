#pragma once

#include "core/ActivityRecord.h"
#include "platform/fs/FileStatus.h"
#include "platform/fs/FileSystem.h"

#include <QByteArray>
#include <QUuid>

#include <mutex>
#include <string>
#include <vector>

namespace velmora {

// The intent journal of placements: one small file per placement ("<record UUID>.json") in its
// own folder of the data folder. FileProcessor writes a placement's entry, and syncs it, before
// the placement changes anything in the user's folder, and deletes it once the placement has
// failed or been rolled back, or - where a result was put in place - once the application has
// stored its record. What a crash leaves behind is finished or rolled back when the processor
// recovers (FileProcessor::recoverNow), from the entry and from what it finds in the folders and
// the Trash, so an entry is written once and never updated.
//
// Each placement has an entry of its own, so several placements may be underway at once. Safe to
// call from several threads for different entries.
class PlacementJournal
{
public:
    struct Entry
    {
        // The record the placement will have: its id names the entry; id, date, original path and
        // size, result size, behaviour and rule are final, the output and backup fields are filled
        // in when the result is in place.
        ActivityRecord record;
        // The folder the result is written to (the original's, or its "velmed" subfolder), the
        // hidden temporary file it is written to there, and the name it is to take (or the first
        // free "stem N.ext" after it).
        std::string folder;
        std::string temporaryName;
        std::string destinationName;
        // The version of the original that was read: device, inode, size, modification time.
        fs::FileStatus original;
        // SHA-256 of the result's bytes, by which a result is recognised whatever its name.
        QByteArray resultDigest;
    };

    // `folder` is created on the first entry.
    PlacementJournal(std::string folder, fs::FileSystem &fileSystem = fs::FileSystem::shared());

    const std::string &folder() const { return m_folder; }

    // Writes the entry and makes it durable: the file and its folder are synced before this
    // returns. Fails with the file system's error; nothing is left behind then.
    fs::Status begin(const Entry &entry);
    // Deletes the entry of this placement, durably; nothing when there is none.
    void forget(const QUuid &id);
    // The entries left, in no particular order. An entry that cannot be read was cut short while
    // it was written - before its placement changed anything - and is deleted.
    std::vector<Entry> entries();

    static QByteArray digestOf(std::span<const std::uint8_t> bytes);

private:
    std::string pathOf(const QUuid &id) const;

    const std::string m_folder;
    fs::FileSystem &m_fileSystem;
    std::mutex m_folderMutex; // creating the folder
};

} // namespace velmora
