/*
 * Carries out file system work on Linux with direct system calls, turning a failed call into an
 * error value taken from errno. One set of operations takes paths. The other starts at
 * openFolder() and reaches items by name below an open folder descriptor, so a folder renamed or
 * swapped on the way does not redirect later steps. Replacing a file goes through a temporary
 * file, a sync and a rename, and the order of those steps is what keeps the old contents whole.
 * Trash requests only work out the home trash folder here and pass on to FreedesktopTrash.
 */
#include "platform/fs/LinuxFileSystem.h"

#include "platform/fs/FreedesktopTrash.h"
#include "platform/fs/OpenWriters.h"
#include "platform/fs/PathNames.h"
#include "platform/fs/Posix.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace velmora::fs {

using posix::errorCode;
using posix::lastError;

namespace {

// The kernel's nanoseconds are an unsigned 32-bit number here and a long in struct timespec. Both
// stay below 1,000,000,000, so the narrowing casts lose nothing.
FileTime fileTime(const struct statx_timestamp &t)
{
    return {t.tv_sec, static_cast<std::int32_t>(t.tv_nsec)};
}

FileTime fileTime(const struct timespec &t)
{
    return {t.tv_sec, static_cast<std::int32_t>(t.tv_nsec)};
}

FileStatus fileStatus(const struct stat &st)
{
    FileStatus status;
    status.size = static_cast<std::int64_t>(st.st_size);
    status.modificationTime = fileTime(st.st_mtim);
    status.isRegularFile = S_ISREG(st.st_mode);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.accessTime = fileTime(st.st_atim);
    // The mask drops the file type bits and keeps the permission, set-ID and sticky bits: mode
    // 0100644 of a regular file becomes 0644. The type survives only as isRegularFile.
    status.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
    status.group = static_cast<std::uint32_t>(st.st_gid);
    return status;
}

// A folder opened for reading (so that it can be synced), or only for reaching its items where
// it may be searched but not read.
int openFolderAt(int folder, const char *path, int flags)
{
    // The caller's extra flags go into both attempts, so a O_NOFOLLOW passed by openSubfolder()
    // also holds for the second one.
    const int fd = ::openat(folder, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    if (fd >= 0 || errno != EACCES)
        return fd;
    // An O_PATH descriptor serves as the base of the *at calls, but the kernel refuses fsync on it
    // with EBADF, so syncFolder() reports an error for such a folder.
    return ::openat(folder, path, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
}

struct timespec timespecOf(std::optional<FileTime> time)
{
    // UTIME_OMIT in the nanoseconds field tells the kernel to leave that time stamp as it is; the
    // seconds are then ignored. Passing zeros instead would set the date to 1970.
    if (!time)
        return {0, UTIME_OMIT};
    return {static_cast<time_t>(time->seconds), time->nanoseconds};
}

// An absolute path from an environment variable; relative values are invalid under the XDG rules.
std::optional<std::string> absolutePathFrom(const char *variable)
{
    const char *value = std::getenv(variable);
    // An empty value fails the same test, since its first character is the terminating zero.
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

// One line of user-dirs.dirs: XDG_<KEY>_DIR="$HOME/rest" or XDG_<KEY>_DIR="/absolute", the way
// xdg-user-dirs writes it (backslash escapes the next character). None when the line is another
// key or malformed.
std::optional<std::string> userDirValue(std::string_view line, std::string_view key, const std::string &home)
{
    // Works on `line` itself: each step below cuts off what it has accepted, so the next test
    // always looks at the front of the rest.
    auto skipBlanks = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipBlanks();
    if (!line.starts_with(key))
        return std::nullopt;
    line.remove_prefix(key.size());
    skipBlanks();
    // Requiring "=" straight after the key and blanks also rejects longer names that merely begin
    // with the key, such as XDG_DESKTOP_DIR2. Comment lines fail earlier, at the key.
    if (!line.starts_with('='))
        return std::nullopt;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with('"'))
        return std::nullopt;
    line.remove_prefix(1);

    std::string value;
    if (line.starts_with("$HOME")) {
        line.remove_prefix(5);
        // Only "$HOME" alone or followed by a slash counts, so "$HOMEPAGE/x" is refused. With the
        // home folder /home/u, "$HOME/Music" leaves "/Music" in `line` and gives /home/u/Music.
        if (!line.starts_with('/') && !line.starts_with('"'))
            return std::nullopt;
        value = home;
    } else if (!line.starts_with('/')) {
        return std::nullopt;
    }
    // Copies up to the first quote that is not escaped, or to the end of the line. A backslash is
    // skipped and the character after it taken as it is, so a\"b becomes a"b and does not end the
    // value.
    for (std::size_t i = 0; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        value += line[i];
    }
    // Dropping trailing slashes lets userFolder() recognise "$HOME/" as the home folder by a plain
    // comparison.
    return std::string(PathNames::withoutTrailingSlashes(value));
}

// Sixteen digits use up all 64 bits, four per digit, lowest first: bits ending in 0x2f give a text
// that begins with "f2". The generator is kept per thread, so no lock is needed. Names may still
// collide; the caller relies on O_EXCL to notice.
std::string randomHex()
{
    thread_local std::mt19937_64 generator {std::random_device {}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::uint64_t bits = generator();
    std::string hex(16, '0');
    for (char &digit : hex) {
        digit = digits[bits & 15];
        bits >>= 4;
    }
    return hex;
}

} // namespace

// --- environment and standard folders ---

std::optional<std::string> LinuxFileSystem::environmentVariable(const std::string &name)
{
    const char *value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

// HOME takes precedence over the user database, so a changed HOME moves every folder derived from
// it, the home trash included. The value is returned as it stands, trailing slashes and all;
// callers trim it.
Result<std::string> LinuxFileSystem::homeFolder()
{
    if (const char *home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::string(home);
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no limit; 16384 bytes are used then. The strings in
    // `entry` point into this buffer, so the result has to be copied out before it goes.
    std::string buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384, '\0');
    struct passwd entry;
    struct passwd *found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // getpwuid_r returns its error number instead of setting errno. A zero with no entry found
    // means the user is simply not listed, which is reported as ENOENT.
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
        return std::unexpected(errorCode(error != 0 ? error : ENOENT));
    return std::string(found->pw_dir);
}

Result<std::string> LinuxFileSystem::userDataFolder()
{
    if (auto dataHome = absolutePathFrom("XDG_DATA_HOME"))
        return std::string(PathNames::withoutTrailingSlashes(*dataHome));
    auto home = homeFolder();
    if (!home)
        return home;
    return PathNames::joined(PathNames::withoutTrailingSlashes(*home), ".local/share");
}

// Looks the key up in user-dirs.dirs below the configuration folder. A missing or unreadable file
// gives no lines and so the same answer as a missing key: none. The folder found is not checked
// for existence.
std::optional<std::string> LinuxFileSystem::userFolder(std::string_view key)
{
    auto home = homeFolder();
    if (!home)
        return std::nullopt;
    const std::string homePath(PathNames::withoutTrailingSlashes(*home));
    const std::string config =
        absolutePathFrom("XDG_CONFIG_HOME").value_or(PathNames::joined(homePath, ".config"));
    std::ifstream file(PathNames::joined(config, "user-dirs.dirs"));
    std::optional<std::string> folder;
    for (std::string line; std::getline(file, line);) {
        if (auto value = userDirValue(line, key, homePath))
            folder = std::move(value); // the last assignment wins, as when the shell sources the file
    }
    if (folder && *folder == homePath) // pointing a folder at the home folder switches it off
        return std::nullopt;
    return folder;
}

std::optional<std::string> LinuxFileSystem::desktopFolder()
{
    return userFolder("XDG_DESKTOP_DIR");
}

std::optional<std::string> LinuxFileSystem::downloadsFolder()
{
    return userFolder("XDG_DOWNLOAD_DIR");
}

// --- folders and whole files ---

Status LinuxFileSystem::createFolder(const std::string &path)
{
    return posix::makeFolders(path, 0777);
}

Status LinuxFileSystem::createPrivateFolder(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) != 0) {
        // ENOENT is the one failure worth a second try here, because it can mean that a parent is
        // missing. A folder that is there already is left to createFolder(), and its permissions
        // are not touched here.
        if (errno != ENOENT)
            return createFolder(path); // there already (or in the way), or failing as it would
        // Missing parents are made as ordinary folders; only the last one becomes private.
        const std::string parent(PathNames::parentFolder(path));
        // There is no parent left to make at the top of the path or for a bare name, so trying
        // again could not help.
        if (parent == path || parent == ".")
            return std::unexpected(errorCode(ENOENT));
        if (Status made = createFolder(parent); !made)
            return made;
        if (::mkdir(path.c_str(), 0700) != 0)
            return createFolder(path); // made by someone else meanwhile, or failing as it would
    }
    // The umask may have taken bits off; only ours are wanted, and all of them. Through a
    // descriptor of the folder just made, never a link put in its place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(lastError());
    const bool changed = ::fchmod(fd, 0700) == 0;
    // Taken before close(), which may overwrite errno. On success the value is not used.
    const std::error_code error = lastError();
    ::close(fd);
    if (!changed)
        return std::unexpected(error);
    return {};
}

// Truncates in place: the old contents are gone as soon as the open succeeds, and a failed write
// leaves a partial file behind. Use writeFileAtomically() where the old contents must survive a
// failure.
Status LinuxFileSystem::writeFile(const std::string &path, std::span<const std::uint8_t> data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(lastError());
    if (Status written = posix::writeAll(fd, data); !written) {
        ::close(fd);
        return written;
    }
    return posix::syncAndClose(fd);
}

Status LinuxFileSystem::writeFileAtomically(const std::string &path, std::span<const std::uint8_t> data)
{
    // The temporary file has to sit in the target's own folder, because rename cannot cross file
    // systems.
    const std::string folder(PathNames::parentFolder(path));
    std::string temporary;
    int fd = -1;
    // Only a name already taken leads to another try, with a new random name; any other error ends
    // the search at once. O_EXCL makes sure the file written, and perhaps unlinked below, is one
    // created here.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = PathNames::joined(folder, ".velmora-" + randomHex() + ".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return std::unexpected(lastError());
    }
    if (fd < 0)
        return std::unexpected(errorCode(EEXIST));

    // 0600 exactly: the umask cannot open it to others, nor take the owner's bits away.
    Status done = ::fchmod(fd, 0600) == 0 ? Status() : std::unexpected(lastError());
    if (done)
        done = posix::writeAll(fd, data);
    if (!done) {
        ::close(fd);
    } else {
        // The data must reach the disk before the rename. Otherwise a power cut could leave the
        // new name pointing at an empty or partial file.
        done = posix::syncAndClose(fd);
        // rename replaces an existing file in one step, so a reader opening `path` finds either
        // the old contents or the new. If `path` is a link, the link itself is replaced.
        if (done && ::rename(temporary.c_str(), path.c_str()) != 0)
            done = std::unexpected(lastError());
    }
    if (!done) {
        ::unlink(temporary.c_str());
        return done;
    }
    // The new file is in place; syncing the folder makes the rename itself durable.
    Status synced = posix::syncFolder(folder);
    // Some file systems cannot sync a folder and answer EINVAL; that counts as success. Any other
    // error is passed on, though the new file already stands under `path`.
    if (!synced && synced.error() == std::errc::invalid_argument)
        return {};
    return synced;
}

// --- attributes and dates ---

Result<FileAttributes> LinuxFileSystem::attributes(const std::string &path)
{
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        FileAttributes result;
        result.size = static_cast<std::int64_t>(sx.stx_size);
        // The kernel sets this bit only when the file system supplied a birth time; without it the
        // field holds nothing meaningful and creationDate stays unset.
        if (sx.stx_mask & STATX_BTIME)
            result.creationDate = fileTime(sx.stx_btime);
        result.modificationDate = fileTime(sx.stx_mtime);
        result.accessDate = fileTime(sx.stx_atime);
        return result;
    }
    // Only a missing statx leads to the fallback. Errors about the file itself, such as ENOENT,
    // are final. The fallback has no creation date to offer.
    if (errno != ENOSYS)
        return std::unexpected(lastError());
    struct stat st; // kernels before 4.11, or a sandbox that refuses statx
    if (::stat(path.c_str(), &st) != 0)
        return std::unexpected(lastError());
    FileAttributes result;
    result.size = static_cast<std::int64_t>(st.st_size);
    result.modificationDate = fileTime(st.st_mtim);
    result.accessDate = fileTime(st.st_atim);
    return result;
}

Status LinuxFileSystem::setDates(const std::string &path, std::optional<FileTime> /*creationDate*/,
    std::optional<FileTime> modificationDate, std::optional<FileTime> accessDate)
{
    // Linux keeps the birth time out of reach: it is the inode's, set when the file is created.
    const struct timespec times[2] = {timespecOf(accessDate), timespecOf(modificationDate)};
    // The kernel reads the first element as the access time and the second as the modification
    // time. With flags 0 a link is followed, so its target gets the dates.
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        return std::unexpected(lastError());
    return {};
}

// --- moving, deleting, looking ---

Status LinuxFileSystem::move(const std::string &from, const std::string &to)
{
    return posix::moveNoReplace(from, to);
}

// Linux answers EISDIR when unlink meets a folder, and only then is rmdir tried, which removes
// empty folders only. A link to a folder is removed as a link by the first call.
Status LinuxFileSystem::remove(const std::string &path)
{
    if (::unlink(path.c_str()) == 0)
        return {};
    if (errno != EISDIR)
        return std::unexpected(lastError());
    if (::rmdir(path.c_str()) != 0)
        return std::unexpected(lastError());
    return {};
}

// Looks at the name itself, so a link whose target is gone still exists. Any failure counts as
// absent, also a parent folder that may not be searched.
bool LinuxFileSystem::exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Unlike exists(), follows links: a link to a folder is a folder here, and a dangling link is not.
bool LinuxFileSystem::isFolder(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::vector<std::string>> LinuxFileSystem::listFolder(const std::string &path)
{
    std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir(path.c_str()), ::closedir);
    if (!folder)
        return std::unexpected(lastError());
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Clearing it before each call is what tells the two apart.
        errno = 0;
        const struct dirent *entry = ::readdir(folder.get());
        if (entry == nullptr) {
            if (errno != 0)
                return std::unexpected(lastError());
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
}

// Resolves every link, "." and ".."; each component must exist. The buffer comes from malloc,
// hence std::free as the deleter.
Result<std::string> LinuxFileSystem::realPath(const std::string &path)
{
    std::unique_ptr<char, void (*)(void *)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved)
        return std::unexpected(lastError());
    return std::string(resolved.get());
}

Result<FileStatus> LinuxFileSystem::status(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::unexpected(lastError());
    return fileStatus(st);
}

// "~" and "~/a" are expanded; "~other/a" names another user's home and is returned unchanged, as
// is everything when the home folder is unknown. Cutting one character keeps the slash: with
// /home/u, "~/a" becomes /home/u/a.
std::string LinuxFileSystem::expandTilde(const std::string &path)
{
    if (path != "~" && !path.starts_with("~/"))
        return path;
    auto home = homeFolder();
    if (!home)
        return path;
    return std::string(PathNames::withoutTrailingSlashes(*home)) + path.substr(1);
}

// --- extended attributes ---

Result<std::size_t> LinuxFileSystem::extendedAttributeSize(const std::string &path, const std::string &name)
{
    // A size of 0 asks for the length alone without reading the value. The l variants here and
    // below act on a link itself, not on its target.
    const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0)
        return std::unexpected(lastError());
    return static_cast<std::size_t>(size);
}

Status LinuxFileSystem::setExtendedAttribute(
    const std::string &path, const std::string &name, std::string_view value)
{
    // Flags 0 creates the attribute or replaces its value, whichever applies. The length is passed
    // along, so the value may hold zero bytes.
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        return std::unexpected(lastError());
    return {};
}

Status LinuxFileSystem::removeExtendedAttribute(const std::string &path, const std::string &name)
{
    if (::lremovexattr(path.c_str(), name.c_str()) != 0)
        return std::unexpected(lastError());
    return {};
}

// --- Trash ---

Result<std::string> LinuxFileSystem::homeTrash()
{
    auto dataHome = userDataFolder();
    if (!dataHome)
        return dataHome;
    // Only names the folder; moveToTrash() creates it when an item goes there.
    return PathNames::joined(*dataHome, "Trash");
}

Result<std::string> LinuxFileSystem::trash(const std::string &path)
{
    const Result<std::string> home = homeTrash();
    if (!home)
        return home;
    return FreedesktopTrash::moveToTrash(path, *home);
}

// The item itself may be long gone, but the folder it was in must still exist, because the lookup
// resolves that folder first.
Result<std::vector<TrashEntry>> LinuxFileSystem::trashEntries(const std::string &originalPath)
{
    const Result<std::string> home = homeTrash();
    if (!home)
        return std::unexpected(home.error());
    return FreedesktopTrash::entriesFor(originalPath, *home);
}

// Expects a path of the form <trash>/files/<name> and deletes only <trash>/info/<name>.trashinfo;
// an item still in files/ stays there, without its record.
Status LinuxFileSystem::forgetTrashedItem(const std::string &pathInTrash)
{
    return FreedesktopTrash::forget(pathInTrash);
}

// --- inside one folder ---

Result<FileDescriptor> LinuxFileSystem::openFolder(const std::string &path)
{
    // Links in this starting path are followed; openSubfolder() does not follow a link in the name
    // it opens.
    const int fd = openFolderAt(AT_FDCWD, path.c_str(), 0);
    if (fd < 0)
        return std::unexpected(lastError());
    return FileDescriptor(fd, path);
}

Result<FileDescriptor> LinuxFileSystem::openSubfolder(const FileDescriptor &folder, const std::string &name)
{
    // Creating first and opening afterwards covers both a new and an existing folder without a
    // separate check. EEXIST says only that the name is taken; the open below finds out by what.
    if (::mkdirat(folder.fd(), name.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(lastError());
    const int fd = openFolderAt(folder.fd(), name.c_str(), O_NOFOLLOW);
    if (fd < 0) {
        // A file or a link holds the name: in the way, as for mkdir.
        if (errno == ENOTDIR || errno == ELOOP)
            return std::unexpected(errorCode(EEXIST));
        return std::unexpected(lastError());
    }
    return FileDescriptor(fd, PathNames::joined(folder.path(), name));
}

// A link is refused, not followed. O_NONBLOCK keeps the open from waiting when the name belongs to
// a pipe without a writer, and O_NOCTTY keeps a terminal from becoming the controlling one. The
// type is not checked here; status() tells it.
Result<FileDescriptor> LinuxFileSystem::openFile(const FileDescriptor &folder, const std::string &name)
{
    const int fd =
        ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(lastError());
    return FileDescriptor(fd, PathNames::joined(folder.path(), name));
}

// The name must be free, and even a dangling link counts as taken. The file starts out closed to
// other users; setPermissions() can widen that once the contents are in.
Result<FileDescriptor> LinuxFileSystem::createFile(const FileDescriptor &folder, const std::string &name)
{
    const int fd =
        ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(lastError());
    return FileDescriptor(fd, PathNames::joined(folder.path(), name));
}

// Reads from the descriptor's current offset to the end and leaves it there, so a second call
// returns nothing new. The size from fstat only saves reallocations; the loop ends at a read of 0
// bytes, so a file that grows or shrinks meanwhile does no harm to the result's length.
Result<std::vector<std::uint8_t>> LinuxFileSystem::readFile(const FileDescriptor &file)
{
    std::vector<std::uint8_t> bytes;
    struct stat st;
    if (::fstat(file.fd(), &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(lastError());
        }
        if (n == 0)
            return bytes;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// pread leaves the descriptor's offset alone, so this can be mixed with readFile(). A result
// shorter than `count` means the file ended: 100 bytes asked at offset 950 of a 1000-byte file
// give 50.
Result<std::vector<std::uint8_t>> LinuxFileSystem::readAt(
    const FileDescriptor &file, std::int64_t offset, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    std::size_t have = 0;
    while (have < count) {
        // One call may deliver less than asked, so each round continues after the bytes already
        // held.
        const ssize_t n = ::pread(file.fd(), bytes.data() + have, count - have,
            static_cast<off_t>(offset) + static_cast<off_t>(have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(lastError());
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

Result<bool> LinuxFileSystem::isOpenForWriting(const FileDescriptor &file)
{
    // An empty answer means the lease could not decide, and the process table is consulted
    // instead. A definite answer, true or false, is final.
    if (const std::optional<bool> leased = OpenWriters::byLease(file.fd()))
        return *leased;
    return OpenWriters::inProcessTable(file.fd());
}

Result<bool> LinuxFileSystem::hasHoles(const FileDescriptor &file)
{
    struct stat st;
    if (::fstat(file.fd(), &st) != 0)
        return std::unexpected(lastError());
    if (st.st_size == 0)
        return false;
    // SEEK_HOLE moves the descriptor's offset: it is put back, so that reading goes on from there.
    const off_t offset = ::lseek(file.fd(), 0, SEEK_CUR);
    if (offset < 0)
        return std::unexpected(lastError());
    const off_t hole = ::lseek(file.fd(), 0, SEEK_HOLE);
    // Saved because the lseek that restores the offset may change errno before the result is
    // examined.
    const int error = errno;
    if (::lseek(file.fd(), offset, SEEK_SET) < 0)
        return std::unexpected(lastError());
    if (hole < 0) {
        if (error == EINVAL || error == ENXIO) // no SEEK_HOLE here, or nothing to look at
            return false;
        return std::unexpected(errorCode(error));
    }
    // Every file counts as having a hole at its very end, so a 4096-byte file without gaps answers
    // 4096 and gives false. Only an earlier position is a real hole.
    return hole < st.st_size;
}

// Writes at the descriptor's current offset and leaves the file open, so dates and permissions can
// still be set through it. EINVAL from fsync means that this kind of file cannot be synced and is
// let through.
Status LinuxFileSystem::writeFile(const FileDescriptor &file, std::span<const std::uint8_t> data)
{
    if (Status written = posix::writeAll(file.fd(), data); !written)
        return written;
    if (::fsync(file.fd()) != 0 && errno != EINVAL)
        return std::unexpected(lastError());
    return {};
}

Result<FileStatus> LinuxFileSystem::status(const FileDescriptor &file)
{
    struct stat st;
    if (::fstat(file.fd(), &st) != 0)
        return std::unexpected(lastError());
    return fileStatus(st);
}

// Describes a link itself, whereas the path version of status() follows it.
Result<FileStatus> LinuxFileSystem::statusAt(const FileDescriptor &folder, const std::string &name)
{
    struct stat st;
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(lastError());
    return fileStatus(st);
}

bool LinuxFileSystem::exists(const FileDescriptor &folder, const std::string &name)
{
    struct stat st;
    return ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Status LinuxFileSystem::setPermissions(
    const FileDescriptor &file, std::uint32_t permissions, std::optional<std::uint32_t> group)
{
    // The group first: changing it may clear set-ID bits, which the mode then decides.
    if (group && ::fchown(file.fd(), static_cast<uid_t>(-1), static_cast<gid_t>(*group)) != 0) {
        if (errno != EPERM)
            return std::unexpected(lastError());
        permissions &= ~static_cast<std::uint32_t>(S_IRWXG); // not a group that was asked for
    }
    // fchmod ignores the umask, so the bits arrive exactly as computed. When the group was
    // refused, 0664 becomes 0604 here, so the group the file happens to have gains nothing.
    if (::fchmod(file.fd(), static_cast<mode_t>(permissions)) != 0)
        return std::unexpected(lastError());
    return {};
}

Status LinuxFileSystem::setDates(
    const FileDescriptor &file, std::optional<FileTime> modificationDate, std::optional<FileTime> accessDate)
{
    // Access time first, modification time second, as futimens expects; a date not given is left
    // as it is.
    const struct timespec times[2] = {timespecOf(accessDate), timespecOf(modificationDate)};
    if (::futimens(file.fd(), times) != 0)
        return std::unexpected(lastError());
    return {};
}

Status LinuxFileSystem::setExtendedAttribute(
    const FileDescriptor &file, const std::string &name, std::string_view value)
{
    if (::fsetxattr(file.fd(), name.c_str(), value.data(), value.size(), 0) != 0)
        return std::unexpected(lastError());
    return {};
}

Status LinuxFileSystem::removeExtendedAttribute(const FileDescriptor &file, const std::string &name)
{
    if (::fremovexattr(file.fd(), name.c_str()) != 0)
        return std::unexpected(lastError());
    return {};
}

// Both names are taken relative to their open folders. A name already taken in the target folder
// makes the move fail, not replace the item there.
Status LinuxFileSystem::move(const FileDescriptor &fromFolder, const std::string &from,
    const FileDescriptor &toFolder, const std::string &to)
{
    return posix::moveNoReplace(fromFolder.fd(), from.c_str(), toFolder.fd(), to.c_str());
}

Status LinuxFileSystem::remove(const FileDescriptor &folder, const std::string &name)
{
    // Flags 0 removes files and links only. A folder is refused, unlike in the path version of
    // remove().
    if (::unlinkat(folder.fd(), name.c_str(), 0) != 0)
        return std::unexpected(lastError());
    return {};
}

Status LinuxFileSystem::syncFolder(const FileDescriptor &folder)
{
    // Makes names created, moved or removed in this folder durable; the contents of the files need
    // their own sync.
    if (::fsync(folder.fd()) != 0)
        return std::unexpected(lastError());
    return {};
}

} // namespace velmora::fs
