#pragma once

#include "platform/fs/Result.h"
#include "platform/fs/TrashEntry.h"

#include <string>
#include <vector>

// The freedesktop.org Trash (version 1.0 of the standard), as desktop file managers read it.
namespace velmora::fs::FreedesktopTrash {

// Moves `path` (a file, a link or a folder) into the trash of its file system and answers its
// path inside that trash. `homeTrash` is the home trash folder ($XDG_DATA_HOME/Trash); it serves
// items on the file system it lives on (it is created, 0700, on first use). Items elsewhere go to
// their file system's $topdir/.Trash/$uid (only when .Trash is a real folder with the sticky bit)
// or else $topdir/.Trash-$uid. The record info/<name>.trashinfo is claimed with O_EXCL and synced
// (with its folder) before the item moves, with a move that never replaces; files/ is synced after
// it, so the move survives a power cut. Nothing is copied across file systems.
Result<std::string> moveToTrash(const std::string &path, const std::string &homeTrash);

// Deletes the .trashinfo record of an item that has left the trash (or never arrived).
Status forget(const std::string &pathInTrash);

// The entries whose records name `path` in the trash folders moveToTrash() would choose from for
// it (none is created): items that went there from that path, and records whose item never
// arrived because the move was cut short - also a record cut short while it was written (a
// beginning of the record for `path`, or nothing), which can name nothing else.
Result<std::vector<TrashEntry>> entriesFor(const std::string &path, const std::string &homeTrash);

} // namespace velmora::fs::FreedesktopTrash
