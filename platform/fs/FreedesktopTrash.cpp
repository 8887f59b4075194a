#include "platform/fs/FreedesktopTrash.h"

#include "platform/fs/MountTable.h"
#include "platform/fs/PathNames.h"
#include "platform/fs/Posix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::fs::FreedesktopTrash {

using posix::errorCode;
using posix::lastError;

namespace {

constexpr std::string_view infoSuffix = ".trashinfo";
// The record's name is the item's name plus ".trashinfo", and both must fit in one file name.
constexpr std::size_t maxEntryName = NAME_MAX - infoSuffix.size();

// A trash folder: `root` holds files/ and info/. Paths in the records of a home trash are
// absolute; those of a file system's own trash are relative to its top directory.
struct TrashFolder
{
    std::string root;
    std::string topDirectory; // empty for the home trash
};

// RFC 2396 escaping of a path: unreserved characters and "/" stay, every other byte becomes %XX.
std::string percentEncoded(std::string_view path)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~'
            || byte == '/';
        if (keep) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 15];
        }
    }
    return encoded;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

std::string deletionDateNow()
{
    const std::time_t now = std::time(nullptr);
    struct tm local;
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The n-th name tried for an item inside the trash: "photo.png", then "photo 2.png",
// "photo 3.png", ... (the extension stays last, so file managers still know the type). Long
// names are shortened at a character boundary to leave room for ".trashinfo".
std::string candidateName(std::string_view name, unsigned n)
{
    const PathNames::NameParts parts = PathNames::nameParts(name);
    std::string_view stem = parts.stem;
    const std::string number = n > 1 ? " " + std::to_string(n) : std::string();
    std::string tail = PathNames::withExtension(number, parts.extension);
    if (tail.size() >= maxEntryName) { // an absurdly long extension: shorten the whole name instead
        stem = name;
        tail = number;
    }
    if (stem.size() + tail.size() > maxEntryName) {
        std::size_t keep = maxEntryName - tail.size();
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
            --keep; // never split a UTF-8 sequence
        stem = stem.substr(0, keep);
    }
    return std::string(stem) + tail;
}

// The device of the path, or of its nearest existing ancestor (where it would be created).
Result<dev_t> deviceOfNearestExisting(std::string path)
{
    for (;;) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0)
            return st.st_dev;
        if (errno != ENOENT && errno != ENOTDIR)
            return std::unexpected(lastError());
        std::string parent(PathNames::parentFolder(path));
        if (parent == path)
            return std::unexpected(errorCode(ENOENT));
        path = std::move(parent);
    }
}

// The top directory of the file system holding `folder` (absolute, links resolved): the highest
// ancestor that a rename from `folder` can reach. Going up stops at the mount point (a bind mount
// of the same device is still another mount) and where the device changes (a btrfs subvolume
// has no mount of its own).
std::string topDirectoryOf(const std::string &folder, dev_t device)
{
    const std::string mountPoint = MountTable::mountPointOf(folder);
    std::string top = folder;
    while (top != mountPoint && top != "/") {
        std::string parent(PathNames::parentFolder(top));
        struct stat st;
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = std::move(parent);
    }
    return top;
}

// A folder only we may use: created 0700 when missing; when present it must be a real folder
// (not a link) owned by us, or someone else could read or swap what we put there.
Status ensurePrivateFolder(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(lastError());
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return std::unexpected(lastError());
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return std::unexpected(errorCode(EPERM));
    return {};
}

Status ensureTopdirTrash(const std::string &root)
{
    for (const std::string &folder : {root, root + "/files", root + "/info"}) {
        if (Status made = ensurePrivateFolder(folder); !made)
            return made;
    }
    return {};
}

// The administrator's shared $topdir/.Trash counts only as a real folder with the sticky bit, so
// that users cannot remove or replace each other's $uid folders - and only when root (or we) own
// it, because the owner of a sticky folder may still rename anything inside it.
bool isSharedTrashUsable(const std::string &topDirectory)
{
    struct stat st;
    const std::string shared = PathNames::joined(topDirectory, ".Trash");
    return ::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
        && (st.st_uid == 0 || st.st_uid == ::geteuid());
}

std::string sharedTrashRoot(const std::string &topDirectory)
{
    return PathNames::joined(PathNames::joined(topDirectory, ".Trash"), std::to_string(::geteuid()));
}

std::string ownTrashRoot(const std::string &topDirectory)
{
    return PathNames::joined(topDirectory, ".Trash-" + std::to_string(::geteuid()));
}

Result<TrashFolder> topdirTrash(const std::string &topDirectory)
{
    if (isSharedTrashUsable(topDirectory)) {
        const std::string root = sharedTrashRoot(topDirectory);
        if (ensureTopdirTrash(root))
            return TrashFolder {root, topDirectory};
    }
    const std::string root = ownTrashRoot(topDirectory);
    if (Status made = ensureTopdirTrash(root); !made)
        return std::unexpected(made.error());
    return TrashFolder {root, topDirectory};
}

Result<TrashFolder> homeTrash(const std::string &root)
{
    for (const char *folder : {"/files", "/info"}) {
        if (Status made = posix::makeFolders(root + folder, 0700); !made)
            return std::unexpected(made.error());
    }
    return TrashFolder {root, {}};
}

// The path a record names: absolute in the home trash, relative to the top directory elsewhere.
std::string recordedPath(const TrashFolder &trash, const std::string &original)
{
    if (trash.topDirectory.empty())
        return original;
    return original.substr(trash.topDirectory == "/" ? 1 : trash.topDirectory.size() + 1);
}

// The beginning of every record: what a record cut short while it was written still holds.
std::string recordHead(const std::string &recorded)
{
    return "[Trash Info]\nPath=" + percentEncoded(recorded) + "\n";
}

// Whether the .trashinfo record names `recorded` - or, written only in part, could have been
// going to (a write cut short leaves a beginning of it, perhaps nothing).
bool recordNames(const std::string &infoPath, const std::string &recorded, bool allowCutShort)
{
    const int fd = ::open(infoPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[8192];
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length < 0)
        return false;
    const std::string_view text(buffer, static_cast<std::size_t>(length));
    const std::string head = recordHead(recorded);
    if (allowCutShort && text.size() < head.size() && std::string_view(head).starts_with(text))
        return true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            break; // a last line without its end is no whole line
        const std::string_view line = text.substr(at, end - at);
        if (line.starts_with("Path="))
            return percentDecoded(line.substr(5)) == recorded;
        at = end + 1;
    }
    return false;
}

// Resolved folder, name and device of an item in it (the folder's, should the item be gone).
struct Place
{
    std::string folder;
    std::string name;
    std::string original;
};

Result<Place> placeOf(const std::string &path)
{
    const std::string name(PathNames::lastComponent(path));
    if (name.empty() || name == "." || name == ".." || name == "/")
        return std::unexpected(errorCode(EINVAL));
    // The folder is resolved so that the record names the real place; the item itself is not
    // (a link is trashed as the link).
    std::unique_ptr<char, void (*)(void *)> resolved(
        ::realpath(std::string(PathNames::parentFolder(path)).c_str(), nullptr), std::free);
    if (!resolved)
        return std::unexpected(lastError());
    const std::string folder = resolved.get();
    return Place {folder, name, PathNames::joined(folder, name)};
}

// Claims a free name in the trash by creating its record with O_EXCL, then moves the item in.
Result<std::string> moveInto(const TrashFolder &trash, const std::string &original, const std::string &name)
{
    const std::string record = "[Trash Info]\nPath=" + percentEncoded(recordedPath(trash, original))
        + "\nDeletionDate=" + deletionDateNow() + "\n";
    const std::span<const std::uint8_t> recordBytes(
        reinterpret_cast<const std::uint8_t *>(record.data()), record.size());

    for (unsigned n = 1; n < 10000; ++n) {
        const std::string entry = candidateName(name, n);
        const std::string infoPath = trash.root + "/info/" + entry + std::string(infoSuffix);
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(lastError());
        }
        Status written = posix::writeAll(fd, recordBytes);
        if (written)
            written = posix::syncAndClose(fd);
        else
            ::close(fd);
        if (!written) {
            ::unlink(infoPath.c_str());
            return std::unexpected(written.error());
        }
        // The record is listed before the item arrives (best effort: a folder that cannot be
        // synced still holds it).
        (void)posix::syncFolder(trash.root + "/info");

        const std::string inTrash = trash.root + "/files/" + entry;
        Status moved = posix::moveNoReplace(original, inTrash);
        if (moved) {
            // So that a power cut cannot undo the move once the caller builds on it (a result
            // taking the original's name). The item is in the Trash either way.
            (void)posix::syncFolder(trash.root + "/files");
            return inTrash;
        }
        ::unlink(infoPath.c_str());
        if (moved.error() != std::errc::file_exists)
            return std::unexpected(moved.error());
        // An item without a record holds this name in files/; try the next one.
    }
    return std::unexpected(errorCode(EEXIST));
}

} // namespace

Result<std::string> moveToTrash(const std::string &path, const std::string &homeTrashRoot)
{
    const Result<Place> place = placeOf(path);
    if (!place)
        return std::unexpected(place.error());
    struct stat item;
    if (::lstat(place->original.c_str(), &item) != 0)
        return std::unexpected(lastError());

    const auto homeDevice = deviceOfNearestExisting(homeTrashRoot);
    const Result<TrashFolder> trash = homeDevice && *homeDevice == item.st_dev
        ? homeTrash(homeTrashRoot)
        : topdirTrash(topDirectoryOf(place->folder, item.st_dev));
    if (!trash)
        return std::unexpected(trash.error());
    return moveInto(*trash, place->original, place->name);
}

Result<std::vector<TrashEntry>> entriesFor(const std::string &path, const std::string &homeTrashRoot)
{
    const Result<Place> place = placeOf(path);
    if (!place)
        return std::unexpected(place.error());
    struct stat folder;
    if (::stat(place->folder.c_str(), &folder) != 0)
        return std::unexpected(lastError());

    // The trash folders moveToTrash() would have chosen from, without creating any.
    std::vector<TrashFolder> trashes;
    const auto homeDevice = deviceOfNearestExisting(homeTrashRoot);
    if (homeDevice && *homeDevice == folder.st_dev) {
        trashes.push_back({homeTrashRoot, {}});
    } else {
        const std::string top = topDirectoryOf(place->folder, folder.st_dev);
        if (isSharedTrashUsable(top))
            trashes.push_back({sharedTrashRoot(top), top});
        trashes.push_back({ownTrashRoot(top), top});
    }

    // Every name the item can have in a trash begins with the first bytes of its stem.
    const std::string prefix(PathNames::nameParts(place->name).stem.substr(0, 16));
    std::vector<TrashEntry> entries;
    for (const TrashFolder &trash : trashes) {
        const std::string info = trash.root + "/info";
        std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(info.c_str()), ::closedir);
        if (!listing)
            continue;
        const std::string recorded = recordedPath(trash, place->original);
        while (const dirent *entry = ::readdir(listing.get())) {
            const std::string_view name = entry->d_name;
            if (!name.starts_with(prefix) || !name.ends_with(infoSuffix) || name.size() == infoSuffix.size())
                continue;
            const std::string item =
                trash.root + "/files/" + std::string(name.substr(0, name.size() - infoSuffix.size()));
            struct stat st;
            const bool hasItem = ::lstat(item.c_str(), &st) == 0;
            // A record cut short belongs to a move that never happened: its item is not there.
            if (recordNames(info + "/" + std::string(name), recorded, !hasItem))
                entries.push_back({item, hasItem});
        }
    }
    return entries;
}

Status forget(const std::string &pathInTrash)
{
    const std::string files(PathNames::parentFolder(pathInTrash));
    const std::string name(PathNames::lastComponent(pathInTrash));
    if (PathNames::lastComponent(files) != "files" || name.empty() || name == "." || name == "..")
        return std::unexpected(errorCode(EINVAL));
    const std::string info = PathNames::joined(
        PathNames::joined(PathNames::parentFolder(files), "info"), name + std::string(infoSuffix));
    if (::unlink(info.c_str()) != 0)
        return std::unexpected(lastError());
    return {};
}

} // namespace velmora::fs::FreedesktopTrash
