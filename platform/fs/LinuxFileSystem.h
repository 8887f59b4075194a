/*
 * Declares the file operations of FileSystem in two families: one takes whole paths, the other
 * takes FileDescriptor objects, with a name where an entry of an open folder is meant. The class
 * has no data members, so whatever must last between calls travels in the arguments: openFolder
 * yields a descriptor, openSubfolder, openFile and createFile turn a folder's descriptor and a
 * name into a further one, and reading, writing and syncing take it from there. Result and Status
 * can report a failure; the plain bool and optional returns cannot say why.
 */
#pragma once

#include "platform/fs/FileSystem.h"

namespace velmora::fs {

// The real file system, through POSIX and Linux calls. Holds no state.
class LinuxFileSystem final : public FileSystem
{
public:
    std::optional<std::string> environmentVariable(const std::string &name) override;
    Result<std::string> homeFolder() override;
    Result<std::string> userDataFolder() override;
    // Unlike homeFolder and userDataFolder, this answers with an optional, so callers must be
    // ready for none and get no reason with it.
    std::optional<std::string> desktopFolder() override;
    std::optional<std::string> downloadsFolder() override;

    Status createFolder(const std::string &path) override;
    Status createPrivateFolder(const std::string &path) override;
    Status writeFile(const std::string &path, std::span<const std::uint8_t> data) override;
    Status writeFileAtomically(const std::string &path, std::span<const std::uint8_t> data) override;

    Result<FileAttributes> attributes(const std::string &path) override;
    // Each date is optional on its own, so a caller can pass just the ones it has.
    Status setDates(const std::string &path, std::optional<FileTime> creationDate,
        std::optional<FileTime> modificationDate, std::optional<FileTime> accessDate) override;

    Status move(const std::string &from, const std::string &to) override;
    Status remove(const std::string &path) override;
    // A bare bool has no room for an error; a caller that needs the reason has to use status()
    // instead.
    bool exists(const std::string &path) override;
    bool isFolder(const std::string &path) override;
    Result<std::vector<std::string>> listFolder(const std::string &path) override;
    Result<std::string> realPath(const std::string &path) override;
    Result<FileStatus> status(const std::string &path) override;
    std::string expandTilde(const std::string &path) override;

    Result<std::size_t> extendedAttributeSize(const std::string &path, const std::string &name) override;
    Status setExtendedAttribute(
        const std::string &path, const std::string &name, std::string_view value) override;
    Status removeExtendedAttribute(const std::string &path, const std::string &name) override;

    Result<std::string> trash(const std::string &path) override;
    // Takes the item's path inside the trash, not the one it came from; trashEntries is the lookup
    // that starts from the original path.
    Status forgetTrashedItem(const std::string &pathInTrash) override;
    Result<std::vector<TrashEntry>> trashEntries(const std::string &originalPath) override;

    Result<FileDescriptor> openFolder(const std::string &path) override;
    Result<FileDescriptor> openSubfolder(const FileDescriptor &folder, const std::string &name) override;
    Result<FileDescriptor> openFile(const FileDescriptor &folder, const std::string &name) override;
    Result<FileDescriptor> createFile(const FileDescriptor &folder, const std::string &name) override;
    Result<std::vector<std::uint8_t>> readFile(const FileDescriptor &file) override;
    // The vector carries its own length, so go by its size rather than by `count`.
    Result<std::vector<std::uint8_t>> readAt(
        const FileDescriptor &file, std::int64_t offset, std::size_t count) override;
    // Three outcomes: yes, no and failure. Check the Result before its bool, or a failure may be
    // taken for an answer.
    Result<bool> isOpenForWriting(const FileDescriptor &file) override;
    Result<bool> hasHoles(const FileDescriptor &file) override;
    Status writeFile(const FileDescriptor &file, std::span<const std::uint8_t> data) override;
    Result<FileStatus> status(const FileDescriptor &file) override;
    Result<FileStatus> statusAt(const FileDescriptor &folder, const std::string &name) override;
    bool exists(const FileDescriptor &folder, const std::string &name) override;
    Status setPermissions(
        const FileDescriptor &file, std::uint32_t permissions, std::optional<std::uint32_t> group) override;
    // Has no creation date, unlike the overload by path.
    Status setDates(const FileDescriptor &file, std::optional<FileTime> modificationDate,
        std::optional<FileTime> accessDate) override;
    Status setExtendedAttribute(
        const FileDescriptor &file, const std::string &name, std::string_view value) override;
    Status removeExtendedAttribute(const FileDescriptor &file, const std::string &name) override;
    Status move(const FileDescriptor &fromFolder, const std::string &from, const FileDescriptor &toFolder,
        const std::string &to) override;
    Status remove(const FileDescriptor &folder, const std::string &name) override;
    Status syncFolder(const FileDescriptor &folder) override;

private:
    // A string_view need not end in a null byte, so `key` cannot go straight to a C call.
    std::optional<std::string> userFolder(std::string_view key);
    Result<std::string> homeTrash();
};

} // namespace velmora::fs
