#pragma once

#include "platform/fs/FileSystem.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::fs {

// A FileSystem for tests: every call goes to a real implementation unless a fault picks it, in
// which case the call does nothing and fails with the chosen errno. Every call is recorded, so a
// test can run an operation once, then fail each of its calls in turn.
//
// Calls that cannot report an error answer what the real one answers when the system call fails:
// exists and isFolder answer false, environmentVariable, desktopFolder and downloadsFolder none,
// expandTilde the path unchanged.
//
// The calls through descriptors are recorded as the operation of the same name (a write through a
// descriptor is a writeFile, a move between folders a move), with the full paths: the
// descriptor's path, joined with the name the call is about.
//
// Thread-safe: the code under test may run on its own worker thread.
class FaultInjectingFileSystem final : public FileSystem
{
public:
    enum class Operation {
        environmentVariable,
        homeFolder,
        userDataFolder,
        desktopFolder,
        downloadsFolder,
        createFolder,
        createPrivateFolder,
        writeFile,
        writeFileAtomically,
        attributes,
        setDates,
        move,
        remove,
        exists,
        isFolder,
        listFolder,
        realPath,
        status,
        expandTilde,
        extendedAttributeSize,
        setExtendedAttribute,
        removeExtendedAttribute,
        trash,
        forgetTrashedItem,
        trashEntries,
        openFolder,
        openSubfolder,
        openFile,
        createFile,
        readFile,
        readAt,
        isOpenForWriting,
        hasHoles,
        statusAt,
        setPermissions,
        syncFolder,
    };
    static std::string_view name(Operation operation);

    struct Call
    {
        Operation operation;
        std::string path; // the item (the source of a move; the variable's name for environmentVariable)
        std::string target; // the destination of a move, the attribute's name for extended attributes
        int injectedError = 0; // the errno the call was failed with; 0 when it ran for real
    };

    explicit FaultInjectingFileSystem(FileSystem &real = FileSystem::shared());

    // Runs `action` once, just before the first call the predicate picks is made (or failed): a
    // test's way to change the file system at a chosen moment of the code under test.
    void runBefore(std::function<bool(const Call &)> predicate, std::function<void()> action);

    // The occurrence-th call of `operation` from now on (1 = the next one) fails, once.
    void failOn(Operation operation, int error, int occurrence = 1);
    // Every call of `operation` fails.
    void failAlways(Operation operation, int error);
    // Every call the predicate picks fails.
    void failWhen(std::function<bool(const Call &)> predicate, int error);
    // The call that will have this index in calls() fails, once.
    void failCall(std::size_t index, int error);
    void clearFaults();

    // The calls made since construction or clearCalls(), in order.
    std::vector<Call> calls() const;
    void clearCalls();

    std::optional<std::string> environmentVariable(const std::string &name) override;
    Result<std::string> homeFolder() override;
    Result<std::string> userDataFolder() override;
    std::optional<std::string> desktopFolder() override;
    std::optional<std::string> downloadsFolder() override;

    Status createFolder(const std::string &path) override;
    Status createPrivateFolder(const std::string &path) override;
    Status writeFile(const std::string &path, std::span<const std::uint8_t> data) override;
    Status writeFileAtomically(const std::string &path, std::span<const std::uint8_t> data) override;

    Result<FileAttributes> attributes(const std::string &path) override;
    Status setDates(const std::string &path, std::optional<FileTime> creationDate,
        std::optional<FileTime> modificationDate, std::optional<FileTime> accessDate) override;

    Status move(const std::string &from, const std::string &to) override;
    Status remove(const std::string &path) override;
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
    Status forgetTrashedItem(const std::string &pathInTrash) override;
    Result<std::vector<TrashEntry>> trashEntries(const std::string &originalPath) override;

    Result<FileDescriptor> openFolder(const std::string &path) override;
    Result<FileDescriptor> openSubfolder(const FileDescriptor &folder, const std::string &name) override;
    Result<FileDescriptor> openFile(const FileDescriptor &folder, const std::string &name) override;
    Result<FileDescriptor> createFile(const FileDescriptor &folder, const std::string &name) override;
    Result<std::vector<std::uint8_t>> readFile(const FileDescriptor &file) override;
    Result<std::vector<std::uint8_t>> readAt(
        const FileDescriptor &file, std::int64_t offset, std::size_t count) override;
    Result<bool> isOpenForWriting(const FileDescriptor &file) override;
    Result<bool> hasHoles(const FileDescriptor &file) override;
    Status writeFile(const FileDescriptor &file, std::span<const std::uint8_t> data) override;
    Result<FileStatus> status(const FileDescriptor &file) override;
    Result<FileStatus> statusAt(const FileDescriptor &folder, const std::string &name) override;
    bool exists(const FileDescriptor &folder, const std::string &name) override;
    Status setPermissions(
        const FileDescriptor &file, std::uint32_t permissions, std::optional<std::uint32_t> group) override;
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
    struct Fault
    {
        // Sees every call (so that counting faults count them all); true when this one should fail.
        std::function<bool(const Call &call, std::size_t index)> picks;
        int error = 0;
        bool once = false;
        bool spent = false;
    };

    // Records the call; the injected error when a fault picks it.
    std::optional<std::error_code> intercept(
        Operation operation, const std::string &path, const std::string &target = {});
    void addFault(Fault fault);

    struct Hook
    {
        std::function<bool(const Call &)> picks;
        std::function<void()> action;
        bool spent = false;
    };

    FileSystem &m_real;
    mutable std::mutex m_mutex;
    std::vector<Fault> m_faults;
    std::vector<Hook> m_hooks;
    std::vector<Call> m_calls;
};

} // namespace velmora::fs
