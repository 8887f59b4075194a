/*
 * Stores each placement's entry as a one-line JSON file in the journal folder and reads the
 * remaining ones back. begin() writes and syncs a file, entries() decodes those still there, and
 * forget() deletes one. File names come from the record's id through pathOf(), so the id alone
 * finds an entry. The folder on disk is the only list of entries: nothing is cached between calls,
 * and the mutex covers just the folder's creation.
 */
#include "pipeline/PlacementJournal.h"

#include "core/JSONCoding.h"
#include "platform/fs/PathNames.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

namespace velmora {

namespace {

using namespace Qt::StringLiterals;
using fs::PathNames::joined;

constexpr std::string_view suffix = ".json";

// Device and inode numbers are stored by bit pattern, because QJsonValue holds signed 64-bit
// integers. An inode of 2^64 - 1 is written as -1, and the cast in decodedStatus() turns it back
// into 2^64 - 1.
qint64 asInt64(std::uint64_t value)
{
    return static_cast<qint64>(value);
}

QJsonObject encodedStatus(const fs::FileStatus &status)
{
    QJsonObject o;
    o.insert("device"_L1, asInt64(status.device));
    o.insert("inode"_L1, asInt64(status.inode));
    o.insert("size"_L1, qint64(status.size));
    o.insert("modifiedSeconds"_L1, qint64(status.modificationTime.seconds));
    o.insert("modifiedNanoseconds"_L1, qint64(status.modificationTime.nanoseconds));
    return o;
}

std::optional<fs::FileStatus> decodedStatus(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    const auto device = JSONCoding::decodeInt64(o.value("device"_L1));
    const auto inode = JSONCoding::decodeInt64(o.value("inode"_L1));
    const auto size = JSONCoding::decodeInt64(o.value("size"_L1));
    const auto seconds = JSONCoding::decodeInt64(o.value("modifiedSeconds"_L1));
    const auto nanoseconds = JSONCoding::decodeInt64(o.value("modifiedNanoseconds"_L1));
    if (!device || !inode || !size || !seconds || !nanoseconds)
        return std::nullopt;
    fs::FileStatus status;
    status.device = static_cast<std::uint64_t>(*device);
    status.inode = static_cast<std::uint64_t>(*inode);
    status.size = *size;
    status.modificationTime = {*seconds, static_cast<std::int32_t>(*nanoseconds)};
    // encodedStatus() does not write this flag, so it is set here instead of being read.
    status.isRegularFile = true;
    return status;
}

QByteArray encoded(const PlacementJournal::Entry &entry)
{
    QJsonObject o;
    o.insert("record"_L1, entry.record.toJSON());
    JSONCoding::insertPath(o, "folder"_L1, entry.folder);
    JSONCoding::insertPath(o, "temporaryName"_L1, entry.temporaryName);
    JSONCoding::insertPath(o, "destinationName"_L1, entry.destinationName);
    o.insert("original"_L1, encodedStatus(entry.original));
    o.insert("resultSHA256"_L1, QString::fromLatin1(entry.resultDigest.toHex()));
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<PlacementJournal::Entry> decoded(const std::vector<std::uint8_t> &bytes)
{
    QJsonParseError error;
    // fromRawData() copies nothing, so `bytes` has to stay alive and unchanged during the parse.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())),
        &error);
    // An entry cut short fails here: without its closing brace the text is no longer valid JSON.
    // Losing just the final newline does no harm.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    auto record = ActivityRecord::fromJSON(o.value("record"_L1));
    auto folder = JSONCoding::decodePath(o, "folder"_L1);
    auto temporaryName = JSONCoding::decodePath(o, "temporaryName"_L1);
    auto destinationName = JSONCoding::decodePath(o, "destinationName"_L1);
    auto original = decodedStatus(o.value("original"_L1));
    const auto digest = JSONCoding::decodeString(o.value("resultSHA256"_L1));
    if (!record || !folder || !temporaryName || !destinationName || !original || !digest)
        return std::nullopt;
    return PlacementJournal::Entry {std::move(*record), std::move(*folder), std::move(*temporaryName),
        std::move(*destinationName), *original, QByteArray::fromHex(digest->toLatin1())};
}

} // namespace

PlacementJournal::PlacementJournal(std::string folder, fs::FileSystem &fileSystem)
    : m_folder(std::move(folder))
    , m_fileSystem(fileSystem)
{ }

// Returns the 32 raw bytes. The hexadecimal form exists only inside the JSON, where encoded() and
// decoded() convert it.
QByteArray PlacementJournal::digestOf(std::span<const std::uint8_t> bytes)
{
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())),
        QCryptographicHash::Sha256);
}

std::string PlacementJournal::pathOf(const QUuid &id) const
{
    return joined(m_folder, JSONCoding::uuidString(id).toStdString() + std::string(suffix));
}

fs::Status PlacementJournal::begin(const Entry &entry)
{
    {
        // Threads beginning different entries may all find the folder missing. The lock is dropped
        // before the writes, which need none because each goes to its own name.
        std::lock_guard lock(m_folderMutex);
        if (fs::Status made = m_fileSystem.createFolder(m_folder); !made)
            return made;
    }
    fs::Result<fs::FileDescriptor> folder = m_fileSystem.openFolder(m_folder);
    if (!folder)
        return std::unexpected(folder.error());
    // Only the last component is wanted, as the file is created relative to the open folder.
    const std::string name(fs::PathNames::lastComponent(pathOf(entry.record.id)));
    fs::Result<fs::FileDescriptor> file = m_fileSystem.createFile(*folder, name);
    if (!file)
        return std::unexpected(file.error());
    const QByteArray bytes = encoded(entry);
    const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    // The write syncs the file; the folder's sync makes its name durable too.
    fs::Status done = m_fileSystem.writeFile(*file, std::span(begin, std::size_t(bytes.size())));
    if (done)
        done = m_fileSystem.syncFolder(*folder);
    // Reached only after this call created the file, so the removal cannot hit an entry made by
    // another call. Its own result is ignored so that the caller gets the error that stopped the
    // write or the sync.
    if (!done)
        (void)m_fileSystem.remove(*folder, name);
    return done;
}

void PlacementJournal::forget(const QUuid &id)
{
    const std::string path = pathOf(id);
    // When nothing was removed there is no change to make durable, so the sync is skipped.
    if (!m_fileSystem.remove(path))
        return;
    // Without this sync a crash could bring the deleted name back, and entries() would return a
    // placement that is already finished.
    if (fs::Result<fs::FileDescriptor> folder = m_fileSystem.openFolder(m_folder))
        (void)m_fileSystem.syncFolder(*folder);
}

std::vector<PlacementJournal::Entry> PlacementJournal::entries()
{
    std::vector<Entry> entries;
    const fs::Result<std::vector<std::string>> names = m_fileSystem.listFolder(m_folder);
    const fs::Result<fs::FileDescriptor> folder = m_fileSystem.openFolder(m_folder);
    // A folder that was never created gives an empty list, and so does one that cannot be listed
    // or opened: the caller cannot tell these apart.
    if (!names || !folder)
        return entries;
    for (const std::string &name : *names) {
        if (!name.ends_with(suffix) || name.starts_with('.'))
            continue;
        fs::Result<fs::FileDescriptor> file = m_fileSystem.openFile(*folder, name);
        // Failing to open or read a file says nothing about its content, so it is skipped but kept
        // for a later call. Only bytes that were read and then rejected lead to deletion below.
        if (!file)
            continue;
        const fs::Result<std::vector<std::uint8_t>> bytes = m_fileSystem.readFile(*file);
        if (!bytes)
            continue;
        std::optional<Entry> entry = decoded(*bytes);
        // The id inside must lead back to this very name, since forget() finds files by id alone.
        // If B.json held a record with id A, forget(A) would look for A.json and never remove it,
        // so such a file is deleted like an undecodable one.
        const bool named = entry && pathOf(entry->record.id) == joined(m_folder, name);
        if (!named) {
            (void)m_fileSystem.remove(*folder, name);
            continue;
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace velmora
