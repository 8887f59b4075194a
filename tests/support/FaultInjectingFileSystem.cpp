/*
 * Wraps another file system and lets a test make chosen calls fail or run code just before them.
 * Each operation first goes through intercept, which records the call, picks at most one fault and
 * runs the matching hooks. If that yields an error, the operation returns it, or a plain negative
 * answer where its type has no room for one, and the real file system is not called; otherwise the
 * arguments are passed on as they came. Faults, hooks and recorded calls share one mutex, which is
 * released before hook actions and real calls run.
 */
#include "support/FaultInjectingFileSystem.h"

#include "platform/fs/PathNames.h"

#include <memory>

namespace velmora::fs {

// Gives the enumerator's own spelling, so a recorded call can be printed readably.
std::string_view FaultInjectingFileSystem::name(Operation operation)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out one added later without a name here.
    switch (operation) {
    case Operation::environmentVariable:
        return "environmentVariable";
    case Operation::homeFolder:
        return "homeFolder";
    case Operation::userDataFolder:
        return "userDataFolder";
    case Operation::desktopFolder:
        return "desktopFolder";
    case Operation::downloadsFolder:
        return "downloadsFolder";
    case Operation::createFolder:
        return "createFolder";
    case Operation::createPrivateFolder:
        return "createPrivateFolder";
    case Operation::writeFile:
        return "writeFile";
    case Operation::writeFileAtomically:
        return "writeFileAtomically";
    case Operation::attributes:
        return "attributes";
    case Operation::setDates:
        return "setDates";
    case Operation::move:
        return "move";
    case Operation::remove:
        return "remove";
    case Operation::exists:
        return "exists";
    case Operation::isFolder:
        return "isFolder";
    case Operation::listFolder:
        return "listFolder";
    case Operation::realPath:
        return "realPath";
    case Operation::status:
        return "status";
    case Operation::expandTilde:
        return "expandTilde";
    case Operation::extendedAttributeSize:
        return "extendedAttributeSize";
    case Operation::setExtendedAttribute:
        return "setExtendedAttribute";
    case Operation::removeExtendedAttribute:
        return "removeExtendedAttribute";
    case Operation::trash:
        return "trash";
    case Operation::forgetTrashedItem:
        return "forgetTrashedItem";
    case Operation::trashEntries:
        return "trashEntries";
    case Operation::openFolder:
        return "openFolder";
    case Operation::openSubfolder:
        return "openSubfolder";
    case Operation::openFile:
        return "openFile";
    case Operation::createFile:
        return "createFile";
    case Operation::readFile:
        return "readFile";
    case Operation::readAt:
        return "readAt";
    case Operation::isOpenForWriting:
        return "isOpenForWriting";
    case Operation::hasHoles:
        return "hasHoles";
    case Operation::statusAt:
        return "statusAt";
    case Operation::setPermissions:
        return "setPermissions";
    case Operation::syncFolder:
        return "syncFolder";
    }
    // Reached only by a value that matches none of the cases above.
    return "?";
}

FaultInjectingFileSystem::FaultInjectingFileSystem(FileSystem &real)
    : m_real(real)
{ }

// Order matters: intercept walks the faults as they were added, and the first one that picks a
// call decides its error.
void FaultInjectingFileSystem::addFault(Fault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back(std::move(fault));
}

// The action runs at most once, for the first call the predicate accepts, and before the real
// operation starts. The predicate itself is evaluated with the mutex held, so it must not use this
// file system; the action may.
void FaultInjectingFileSystem::runBefore(
    std::function<bool(const Call &)> predicate, std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_hooks.push_back({std::move(predicate), std::move(action), false});
}

// Fails one call only, counted from the moment the fault is added and not from the first recorded
// call. With occurrence 2, the first matching call raises the counter to 1 and passes, the second
// raises it to 2 and fails, and the fault is then spent. Counting starts at 1, so an occurrence of
// 0 never matches.
void FaultInjectingFileSystem::failOn(Operation operation, int error, int occurrence)
{
    // The counter lives behind a shared pointer because std::function may copy the lambda; all
    // copies must count together.
    auto seen = std::make_shared<int>(0);
    // The operation is compared first, so calls of other kinds do not advance the counter.
    addFault(
        {[=](const Call &call, std::size_t) { return call.operation == operation && ++*seen == occurrence; },
            error, true});
}

// Stays in force until clearFaults, because the last value, once, is false.
void FaultInjectingFileSystem::failAlways(Operation operation, int error)
{
    addFault({[=](const Call &call, std::size_t) { return call.operation == operation; }, error, false});
}

// Like failAlways, but the choice is left to the caller's predicate, which can look at the paths
// too. It is not told the call's index, and it runs with the mutex held.
void FaultInjectingFileSystem::failWhen(std::function<bool(const Call &)> predicate, int error)
{
    addFault({[predicate = std::move(predicate)](const Call &call, std::size_t) { return predicate(call); },
        error, false});
}

// Counts calls of every kind together, from 0. A test can record a run, call clearCalls and repeat
// the run with index 0, 1, 2 and so on to break it at each step in turn.
void FaultInjectingFileSystem::failCall(std::size_t index, int error)
{
    addFault({[=](const Call &, std::size_t callIndex) { return callIndex == index; }, error, true});
}

// Hooks and recorded calls stay as they are.
void FaultInjectingFileSystem::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<FaultInjectingFileSystem::Call> FaultInjectingFileSystem::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Also restarts the index that failCall compares with, since that is the length of this list. The
// counters of failOn run on.
void FaultInjectingFileSystem::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Decides the fate of one call: nullopt means go on to the real file system, an error means stop.
// The call is recorded in both cases. The target holds the second name where there is one, such as
// a move's destination or an extended attribute's name.
std::optional<std::error_code> FaultInjectingFileSystem::intercept(
    Operation operation, const std::string &path, const std::string &target)
{
    // An injectedError of 0 stands for no error. A fault added with error 0 therefore lets the
    // call through and leaves it open to later faults.
    Call call {operation, path, target, 0};
    // Copies of the actions, not references into m_hooks: an action may call runBefore, which can
    // reallocate that vector.
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard lock(m_mutex);
        // Taken before the call is appended, so the first call has index 0.
        const std::size_t index = m_calls.size();
        for (Fault &fault : m_faults) {
            // The predicate is asked even when an earlier fault has already set the error, so the
            // counters of failOn miss no call. If failAlways was added before failOn with
            // occurrence 1 for the same operation, the first call takes the error of failAlways,
            // and the failOn counter moves past its only match.
            const bool picked = !fault.spent && fault.picks(call, index);
            if (picked && call.injectedError == 0) {
                call.injectedError = fault.error;
                // Only the fault whose error was used is spent; one that also matched but came
                // later stays available.
                fault.spent = fault.once;
            }
        }
        for (Hook &hook : m_hooks) {
            // Hooks see the call with its injected error already filled in, so a predicate can
            // tell a failing call from a passing one.
            if (!hook.spent && hook.picks(call)) {
                // Marked under the lock, before the action runs: neither another thread nor the
                // action's own calls can set it off again.
                hook.spent = true;
                actions.push_back(hook.action);
            }
        }
        // Recorded before the actions run, so calls an action makes through this file system
        // appear after the one that triggered it.
        m_calls.push_back(call);
    }
    // Runs even when the call is about to fail.
    for (const auto &action : actions)
        action(); // outside the lock: it may use this file system
    if (call.injectedError == 0)
        return std::nullopt;
    // In the system category the number is read as an errno value on POSIX, so it compares with
    // std::errc as a real failure would.
    return std::error_code(call.injectedError, std::system_category());
}

// The return type cannot carry an error, so a fault looks like an unset variable. The error number
// is lost but must still be non-zero to take effect.
std::optional<std::string> FaultInjectingFileSystem::environmentVariable(const std::string &name)
{
    if (intercept(Operation::environmentVariable, name))
        return std::nullopt;
    return m_real.environmentVariable(name);
}

// There is no path to record, so a predicate can recognise this call only by its operation.
Result<std::string> FaultInjectingFileSystem::homeFolder()
{
    if (auto error = intercept(Operation::homeFolder, {}))
        return std::unexpected(*error);
    return m_real.homeFolder();
}

Result<std::string> FaultInjectingFileSystem::userDataFolder()
{
    if (auto error = intercept(Operation::userDataFolder, {}))
        return std::unexpected(*error);
    return m_real.userDataFolder();
}

// A fault reads as there being no such folder.
std::optional<std::string> FaultInjectingFileSystem::desktopFolder()
{
    if (intercept(Operation::desktopFolder, {}))
        return std::nullopt;
    return m_real.desktopFolder();
}

std::optional<std::string> FaultInjectingFileSystem::downloadsFolder()
{
    if (intercept(Operation::downloadsFolder, {}))
        return std::nullopt;
    return m_real.downloadsFolder();
}

Status FaultInjectingFileSystem::createFolder(const std::string &path)
{
    if (auto error = intercept(Operation::createFolder, path))
        return std::unexpected(*error);
    return m_real.createFolder(path);
}

Status FaultInjectingFileSystem::createPrivateFolder(const std::string &path)
{
    if (auto error = intercept(Operation::createPrivateFolder, path))
        return std::unexpected(*error);
    return m_real.createPrivateFolder(path);
}

// The fault comes before any byte is written, so it leaves no partial file behind.
Status FaultInjectingFileSystem::writeFile(const std::string &path, std::span<const std::uint8_t> data)
{
    if (auto error = intercept(Operation::writeFile, path))
        return std::unexpected(*error);
    return m_real.writeFile(path, data);
}

// Counts as a single call, however many steps the real file system takes for it.
Status FaultInjectingFileSystem::writeFileAtomically(
    const std::string &path, std::span<const std::uint8_t> data)
{
    if (auto error = intercept(Operation::writeFileAtomically, path))
        return std::unexpected(*error);
    return m_real.writeFileAtomically(path, data);
}

Result<FileAttributes> FaultInjectingFileSystem::attributes(const std::string &path)
{
    if (auto error = intercept(Operation::attributes, path))
        return std::unexpected(*error);
    return m_real.attributes(path);
}

// The dates are not recorded; a predicate sees only the path.
Status FaultInjectingFileSystem::setDates(const std::string &path, std::optional<FileTime> creationDate,
    std::optional<FileTime> modificationDate, std::optional<FileTime> accessDate)
{
    if (auto error = intercept(Operation::setDates, path))
        return std::unexpected(*error);
    return m_real.setDates(path, creationDate, modificationDate, accessDate);
}

// The source is recorded as the path and the destination as the target, so a predicate can match
// either end.
Status FaultInjectingFileSystem::move(const std::string &from, const std::string &to)
{
    if (auto error = intercept(Operation::move, from, to))
        return std::unexpected(*error);
    return m_real.move(from, to);
}

Status FaultInjectingFileSystem::remove(const std::string &path)
{
    if (auto error = intercept(Operation::remove, path))
        return std::unexpected(*error);
    return m_real.remove(path);
}

// A fault answers false, which the caller cannot tell from a path that is not there.
bool FaultInjectingFileSystem::exists(const std::string &path)
{
    if (intercept(Operation::exists, path))
        return false;
    return m_real.exists(path);
}

bool FaultInjectingFileSystem::isFolder(const std::string &path)
{
    if (intercept(Operation::isFolder, path))
        return false;
    return m_real.isFolder(path);
}

Result<std::vector<std::string>> FaultInjectingFileSystem::listFolder(const std::string &path)
{
    if (auto error = intercept(Operation::listFolder, path))
        return std::unexpected(*error);
    return m_real.listFolder(path);
}

Result<std::string> FaultInjectingFileSystem::realPath(const std::string &path)
{
    if (auto error = intercept(Operation::realPath, path))
        return std::unexpected(*error);
    return m_real.realPath(path);
}

Result<FileStatus> FaultInjectingFileSystem::status(const std::string &path)
{
    if (auto error = intercept(Operation::status, path))
        return std::unexpected(*error);
    return m_real.status(path);
}

// On a fault the path comes back unexpanded, as no error can be returned.
std::string FaultInjectingFileSystem::expandTilde(const std::string &path)
{
    if (intercept(Operation::expandTilde, path))
        return path;
    return m_real.expandTilde(path);
}

// The attribute's name travels as the target, so a fault can single out one attribute of a file.
Result<std::size_t> FaultInjectingFileSystem::extendedAttributeSize(
    const std::string &path, const std::string &name)
{
    if (auto error = intercept(Operation::extendedAttributeSize, path, name))
        return std::unexpected(*error);
    return m_real.extendedAttributeSize(path, name);
}

Status FaultInjectingFileSystem::setExtendedAttribute(
    const std::string &path, const std::string &name, std::string_view value)
{
    if (auto error = intercept(Operation::setExtendedAttribute, path, name))
        return std::unexpected(*error);
    return m_real.setExtendedAttribute(path, name, value);
}

Status FaultInjectingFileSystem::removeExtendedAttribute(const std::string &path, const std::string &name)
{
    if (auto error = intercept(Operation::removeExtendedAttribute, path, name))
        return std::unexpected(*error);
    return m_real.removeExtendedAttribute(path, name);
}

Result<std::string> FaultInjectingFileSystem::trash(const std::string &path)
{
    if (auto error = intercept(Operation::trash, path))
        return std::unexpected(*error);
    return m_real.trash(path);
}

Status FaultInjectingFileSystem::forgetTrashedItem(const std::string &pathInTrash)
{
    if (auto error = intercept(Operation::forgetTrashedItem, pathInTrash))
        return std::unexpected(*error);
    return m_real.forgetTrashedItem(pathInTrash);
}

Result<std::vector<TrashEntry>> FaultInjectingFileSystem::trashEntries(const std::string &originalPath)
{
    if (auto error = intercept(Operation::trashEntries, originalPath))
        return std::unexpected(*error);
    return m_real.trashEntries(originalPath);
}

// --- inside one folder ---

namespace {

// Builds the path under which a folder-relative call is recorded, so predicates on paths work for
// these calls as for those given a full path. It serves the record only: the real file system
// still gets the descriptor and the name.
std::string pathIn(const FileDescriptor &folder, const std::string &name)
{
    return PathNames::joined(folder.path(), name);
}

} // namespace

// The descriptor comes from the real file system unwrapped. Later work on it is still intercepted,
// because it is passed back through the methods here.
Result<FileDescriptor> FaultInjectingFileSystem::openFolder(const std::string &path)
{
    if (auto error = intercept(Operation::openFolder, path))
        return std::unexpected(*error);
    return m_real.openFolder(path);
}

Result<FileDescriptor> FaultInjectingFileSystem::openSubfolder(
    const FileDescriptor &folder, const std::string &name)
{
    if (auto error = intercept(Operation::openSubfolder, pathIn(folder, name)))
        return std::unexpected(*error);
    return m_real.openSubfolder(folder, name);
}

Result<FileDescriptor> FaultInjectingFileSystem::openFile(
    const FileDescriptor &folder, const std::string &name)
{
    if (auto error = intercept(Operation::openFile, pathIn(folder, name)))
        return std::unexpected(*error);
    return m_real.openFile(folder, name);
}

Result<FileDescriptor> FaultInjectingFileSystem::createFile(
    const FileDescriptor &folder, const std::string &name)
{
    if (auto error = intercept(Operation::createFile, pathIn(folder, name)))
        return std::unexpected(*error);
    return m_real.createFile(folder, name);
}

Result<std::vector<std::uint8_t>> FaultInjectingFileSystem::readFile(const FileDescriptor &file)
{
    if (auto error = intercept(Operation::readFile, file.path()))
        return std::unexpected(*error);
    return m_real.readFile(file);
}

// Offset and count are not recorded, so reads of different parts of one file look alike; the
// occurrence of failOn can tell them apart.
Result<std::vector<std::uint8_t>> FaultInjectingFileSystem::readAt(
    const FileDescriptor &file, std::int64_t offset, std::size_t count)
{
    if (auto error = intercept(Operation::readAt, file.path()))
        return std::unexpected(*error);
    return m_real.readAt(file, offset, count);
}

// Here a failure stays distinct from the answer false, unlike in exists.
Result<bool> FaultInjectingFileSystem::isOpenForWriting(const FileDescriptor &file)
{
    if (auto error = intercept(Operation::isOpenForWriting, file.path()))
        return std::unexpected(*error);
    return m_real.isOpenForWriting(file);
}

Result<bool> FaultInjectingFileSystem::hasHoles(const FileDescriptor &file)
{
    if (auto error = intercept(Operation::hasHoles, file.path()))
        return std::unexpected(*error);
    return m_real.hasHoles(file);
}

// Shares its operation with the overload that takes a path, so failOn counts both kinds of write
// together.
Status FaultInjectingFileSystem::writeFile(const FileDescriptor &file, std::span<const std::uint8_t> data)
{
    if (auto error = intercept(Operation::writeFile, file.path()))
        return std::unexpected(*error);
    return m_real.writeFile(file, data);
}

Result<FileStatus> FaultInjectingFileSystem::status(const FileDescriptor &file)
{
    if (auto error = intercept(Operation::status, file.path()))
        return std::unexpected(*error);
    return m_real.status(file);
}

Result<FileStatus> FaultInjectingFileSystem::statusAt(const FileDescriptor &folder, const std::string &name)
{
    if (auto error = intercept(Operation::statusAt, pathIn(folder, name)))
        return std::unexpected(*error);
    return m_real.statusAt(folder, name);
}

// Counted together with the overload that takes a full path, and likewise false on a fault.
bool FaultInjectingFileSystem::exists(const FileDescriptor &folder, const std::string &name)
{
    if (intercept(Operation::exists, pathIn(folder, name)))
        return false;
    return m_real.exists(folder, name);
}

Status FaultInjectingFileSystem::setPermissions(
    const FileDescriptor &file, std::uint32_t permissions, std::optional<std::uint32_t> group)
{
    if (auto error = intercept(Operation::setPermissions, file.path()))
        return std::unexpected(*error);
    return m_real.setPermissions(file, permissions, group);
}

// Recorded as the same operation as the overload with a path, though this one takes no creation
// date.
Status FaultInjectingFileSystem::setDates(
    const FileDescriptor &file, std::optional<FileTime> modificationDate, std::optional<FileTime> accessDate)
{
    if (auto error = intercept(Operation::setDates, file.path()))
        return std::unexpected(*error);
    return m_real.setDates(file, modificationDate, accessDate);
}

Status FaultInjectingFileSystem::setExtendedAttribute(
    const FileDescriptor &file, const std::string &name, std::string_view value)
{
    if (auto error = intercept(Operation::setExtendedAttribute, file.path(), name))
        return std::unexpected(*error);
    return m_real.setExtendedAttribute(file, name, value);
}

Status FaultInjectingFileSystem::removeExtendedAttribute(const FileDescriptor &file, const std::string &name)
{
    if (auto error = intercept(Operation::removeExtendedAttribute, file.path(), name))
        return std::unexpected(*error);
    return m_real.removeExtendedAttribute(file, name);
}

// Both ends are joined to full paths first, so a fault on a destination matches whichever overload
// the code under test uses.
Status FaultInjectingFileSystem::move(const FileDescriptor &fromFolder, const std::string &from,
    const FileDescriptor &toFolder, const std::string &to)
{
    if (auto error = intercept(Operation::move, pathIn(fromFolder, from), pathIn(toFolder, to)))
        return std::unexpected(*error);
    return m_real.move(fromFolder, from, toFolder, to);
}

Status FaultInjectingFileSystem::remove(const FileDescriptor &folder, const std::string &name)
{
    if (auto error = intercept(Operation::remove, pathIn(folder, name)))
        return std::unexpected(*error);
    return m_real.remove(folder, name);
}

// An injected error skips only the sync; changes made in the folder by earlier calls remain.
Status FaultInjectingFileSystem::syncFolder(const FileDescriptor &folder)
{
    if (auto error = intercept(Operation::syncFolder, folder.path()))
        return std::unexpected(*error);
    return m_real.syncFolder(folder);
}

} // namespace velmora::fs
