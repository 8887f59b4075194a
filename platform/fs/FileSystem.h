#pragma once

#include "platform/fs/FileAttributes.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/FileStatus.h"
#include "platform/fs/FileTime.h"
#include "platform/fs/Result.h"
#include "platform/fs/TrashEntry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fs {

// The file-system operations Velmora relies on, behind one interface so that tests can put a
// fault-injecting double in place of the real thing. Paths are native byte strings. Every call
// that can fail answers with the system's error code (an errno in std::system_category).
//
// The environment is read at call time, never cached: a test may change HOME, XDG_DATA_HOME or
// XDG_CONFIG_HOME between calls. Implementations are safe to call from several threads as long as
// nobody changes the environment meanwhile.
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    // The process-wide instance working on the real file system.
    static FileSystem &shared();

    // --- environment and standard folders ---

    // The value of an environment variable, or none when it is not set.
    virtual std::optional<std::string> environmentVariable(const std::string &name) = 0;
    // $HOME, or the user database's home folder when HOME is unset or empty.
    virtual Result<std::string> homeFolder() = 0;
    // $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. Not created here.
    virtual Result<std::string> userDataFolder() = 0;
    // The XDG Desktop and Downloads folders from user-dirs.dirs ($XDG_CONFIG_HOME or ~/.config),
    // values "$HOME/..." or absolute; none when the entry is absent or names the home folder itself
    // (xdg-user-dirs' way of switching a folder off). Whether the folder exists is not checked.
    virtual std::optional<std::string> desktopFolder() = 0;
    virtual std::optional<std::string> downloadsFolder() = 0;

    // --- folders and whole files ---

    // Creates the folder and every missing parent (mode 0777 less the umask). Succeeds when the
    // folder already exists (also through a link); fails with EEXIST or ENOTDIR when a file is in
    // the way.
    virtual Status createFolder(const std::string &path) = 0;
    // The same for a folder only its owner may enter: the folder itself, when it is made here, is
    // 0700 whatever the umask (its missing parents are made as createFolder makes them). An
    // existing folder is left as it is.
    virtual Status createPrivateFolder(const std::string &path) = 0;
    // Plain write: creates or truncates the file, writes every byte and fsyncs it before returning,
    // so that a later rename publishes complete contents. After a failure the file may be left
    // partly written; removing it is the caller's business.
    virtual Status writeFile(const std::string &path, std::span<const std::uint8_t> data) = 0;
    // Atomic write: a hidden temporary file in the same folder is written and fsynced, renamed
    // over `path`, and the folder is fsynced. A reader sees the old or the new file, never a part;
    // after a failure the old file is untouched and no temporary file remains. The new file is
    // 0600 whatever the umask: what Velmora keeps this way is its user's alone.
    virtual Status writeFileAtomically(const std::string &path, std::span<const std::uint8_t> data) = 0;

    // --- attributes and dates ---

    // Size and dates of an item, links followed; fails when the item cannot be examined.
    virtual Result<FileAttributes> attributes(const std::string &path) = 0;
    // Sets the modification and access times (utimensat, links followed), each only when given.
    // Linux offers no way to set a file's birth time: `creationDate` is accepted so callers can
    // pass on what they read, but it is not applied and its absence of effect is not an error.
    virtual Status setDates(const std::string &path, std::optional<FileTime> creationDate,
        std::optional<FileTime> modificationDate, std::optional<FileTime> accessDate = std::nullopt) = 0;

    // --- moving, deleting, looking ---

    // Moves or renames `from` to `to` and never replaces: fails with EEXIST when `to` exists.
    // renameat2(RENAME_NOREPLACE), or link + unlink on file systems that refuse the flag. A move
    // across file systems fails with EXDEV (nothing is copied). Extended attributes stay with the
    // file.
    virtual Status move(const std::string &from, const std::string &to) = 0;
    // Deletes a file, a link (not its target) or an empty folder.
    virtual Status remove(const std::string &path) = 0;
    // Whether something occupies the name (a dangling link counts: the name is taken).
    virtual bool exists(const std::string &path) = 0;
    // Whether the path is a folder, links followed.
    virtual bool isFolder(const std::string &path) = 0;
    // The names in a folder (without "." and ".."), in no particular order; fails when the folder
    // cannot be read.
    virtual Result<std::vector<std::string>> listFolder(const std::string &path) = 0;
    // The canonical absolute path with every link resolved (realpath(3)).
    virtual Result<std::string> realPath(const std::string &path) = 0;
    // Size, modification time, kind and identity of a path (stat(2), links followed).
    virtual Result<FileStatus> status(const std::string &path) = 0;
    // "~" and "~/..." with the home folder substituted; every other path unchanged ("~user" too).
    virtual std::string expandTilde(const std::string &path) = 0;

    // --- extended attributes (full names, e.g. "user.something"; offset 0) ---
    //
    // They belong to the item at the path itself, never to a link's target: a link keeps no user
    // attributes, so setting one on a link fails (EPERM) and a link never counts as carrying one.

    // The size of the attribute's value; fails (ENODATA) when the attribute is absent and
    // (ENOTSUP) where the file system keeps no user attributes.
    virtual Result<std::size_t> extendedAttributeSize(const std::string &path, const std::string &name) = 0;
    // Creates or replaces the attribute.
    virtual Status setExtendedAttribute(
        const std::string &path, const std::string &name, std::string_view value) = 0;
    virtual Status removeExtendedAttribute(const std::string &path, const std::string &name) = 0;

    // --- Trash (the freedesktop.org Trash standard, version 1.0) ---

    // Moves the item to the Trash of its file system and answers its path there (".../files/<name>").
    // The home trash ($XDG_DATA_HOME/Trash) serves the file system it lives on; elsewhere the
    // file system's own $topdir/.Trash/$uid or $topdir/.Trash-$uid. The .trashinfo record is
    // written first, so file managers can list and restore the item. Nothing is ever copied:
    // where no trash can be used the call fails and the item stays where it was.
    virtual Result<std::string> trash(const std::string &path) = 0;
    // After a trashed item has been moved back out of the Trash: deletes its .trashinfo record
    // (info/<name>.trashinfo beside files/), so the Trash shows no stale entry. Also for a record
    // whose item never arrived.
    virtual Status forgetTrashedItem(const std::string &pathInTrash) = 0;
    // The entries of the Trash that trash() would use for `originalPath` whose records name that
    // very path: the items that went there from it, and records whose item never arrived (a move
    // to the Trash cut short). Nothing is created; a Trash that does not exist has no entries.
    virtual Result<std::vector<TrashEntry>> trashEntries(const std::string &originalPath) = 0;

    // --- inside one folder, through open descriptors ---
    //
    // An item is named by its folder's descriptor and a name, and a link at that name is never
    // followed: it is the link that is looked at, refused or moved, never its target. The folder
    // is the one that was opened, even if its path names another one by now.

    // Opens a folder, links in the path followed. Where the folder may be searched but not read,
    // the descriptor still reaches its items but cannot sync it.
    virtual Result<FileDescriptor> openFolder(const std::string &path) = 0;
    // The folder `name` in `folder`, created (0777 less the umask) when missing. Fails with EEXIST
    // when anything else holds the name: a file, or a link (even one to a folder).
    virtual Result<FileDescriptor> openSubfolder(const FileDescriptor &folder, const std::string &name) = 0;
    // Opens a file for reading. Fails with ELOOP when the name is a link; never waits for the
    // writer of a FIFO.
    virtual Result<FileDescriptor> openFile(const FileDescriptor &folder, const std::string &name) = 0;
    // Creates a new file open for writing, mode 0600 less the umask, so that nobody else can read
    // what goes into it; EEXIST when the name is taken (a dangling link too).
    virtual Result<FileDescriptor> createFile(const FileDescriptor &folder, const std::string &name) = 0;
    // Everything from the descriptor's offset to the end of the file.
    virtual Result<std::vector<std::uint8_t>> readFile(const FileDescriptor &file) = 0;
    // Up to `count` bytes from `offset` (pread(2)), fewer only where the file ends; the
    // descriptor's own offset stays where it was.
    virtual Result<std::vector<std::uint8_t>> readAt(
        const FileDescriptor &file, std::int64_t offset, std::size_t count) = 0;
    // Whether any process has the open file open for writing (the caller's own descriptor is read
    // only). A read lease is refused while anyone can write to the file, whoever and wherever they
    // are; where the kernel grants no lease (a file of another user, a file system without
    // leases), the open files of the processes we may look at in /proc are checked instead, so
    // a writer of another user then goes unseen.
    virtual Result<bool> isOpenForWriting(const FileDescriptor &file) = 0;
    // Whether the open file has a hole before its end (SEEK_HOLE): a file being filled out of
    // order is not complete. File systems that keep no holes report none.
    virtual Result<bool> hasHoles(const FileDescriptor &file) = 0;
    // Writes every byte at the descriptor's offset and fsyncs the file.
    virtual Status writeFile(const FileDescriptor &file, std::span<const std::uint8_t> data) = 0;
    // The open file's status (fstat(2)).
    virtual Result<FileStatus> status(const FileDescriptor &file) = 0;
    // The status of the item at the name itself (a link is reported as a link, not a regular file).
    virtual Result<FileStatus> statusAt(const FileDescriptor &folder, const std::string &name) = 0;
    // Whether something occupies the name (a dangling link counts).
    virtual bool exists(const FileDescriptor &folder, const std::string &name) = 0;
    // Sets the permission bits and, when given and the user may set it, the group. Where the user
    // may not give that group (EPERM), the file keeps its own and gets no group permissions, so
    // it is never open to a group that was not asked for; that is no error.
    virtual Status setPermissions(
        const FileDescriptor &file, std::uint32_t permissions, std::optional<std::uint32_t> group) = 0;
    // Sets the modification and access times, each only when given.
    virtual Status setDates(const FileDescriptor &file, std::optional<FileTime> modificationDate,
        std::optional<FileTime> accessDate) = 0;
    virtual Status setExtendedAttribute(
        const FileDescriptor &file, const std::string &name, std::string_view value) = 0;
    virtual Status removeExtendedAttribute(const FileDescriptor &file, const std::string &name) = 0;
    // Moves `from` in `fromFolder` to `to` in `toFolder`; never replaces (EEXIST), as move() above.
    virtual Status move(const FileDescriptor &fromFolder, const std::string &from,
        const FileDescriptor &toFolder, const std::string &to) = 0;
    // Deletes a file or a link (not its target).
    virtual Status remove(const FileDescriptor &folder, const std::string &name) = 0;
    // Makes the renames and creations in the folder durable (fsync of the folder).
    virtual Status syncFolder(const FileDescriptor &folder) = 0;
};

} // namespace velmora::fs
