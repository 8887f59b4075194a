/*
 * Loads and saves one JSON file whole, and moves a file that failed to load out of the way before
 * writing over it. Loading records the identity of the file it read and marks it as bad on
 * failure; the next write compares that mark with the file on disk. Values are encoded on the
 * calling thread, then written through the StoreWriter's queue under the file's path. Both sides
 * use the mark, so loading first waits for the queue to empty.
 */
#include "core/JSONStore.h"

#include "core/StoreWriter.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

namespace velmora {

using fs::PathNames::nativePath;

namespace {

constexpr int kMaxKeepAsideAttempts = 1000;

} // namespace

// "/data" and "/data/" lead to the same path, and an empty directory leaves the file name as it
// is.
JSONStoreBase::JSONStoreBase(const QString &fileName, const QString &directory, fs::FileSystem &fileSystem)
    : m_path(
        directory.isEmpty() || directory.endsWith(u'/') ? directory + fileName : directory + u'/' + fileName)
    , m_fileSystem(&fileSystem)
{
    // Created before any store, so it is still there when the last one waits for its saves.
    (void)StoreWriter::shared();
}

JSONStoreBase::~JSONStoreBase()
{
    // Queued writes hold a pointer to this object, so they must finish before its members go away.
    StoreWriter::shared().flush();
}

QString JSONStoreBase::keptAsideName(const QString &path, int attempt)
{
    QString name = path + QStringLiteral(".unreadable");
    if (attempt > 1)
        name += u' ' + QString::number(attempt);
    return name;
}

std::optional<QJsonValue> JSONStoreBase::loadJSON()
{
    // A write still queued could change both the file and the bad-file mark, so it has to finish
    // before either is touched.
    StoreWriter::shared().flush();
    m_loadedFile.reset();
    m_badFile.reset();

    DataFiles::FileIdentity identity;
    const std::expected<QByteArray, int> bytes = DataFiles::readWholeFile(m_path, &identity);
    if (!bytes) {
        if (bytes.error() == ENOENT)
            return std::nullopt;
        // It is there but cannot be read (permissions, not a regular file, too large): keep it.
        if (const auto there = DataFiles::identityOf(m_path))
            m_badFile = *there;
        return std::nullopt;
    }
    // Kept even when parsing succeeds, because the typed load may still reject the document and
    // then marks this same identity as bad.
    m_loadedFile = identity;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        m_badFile = identity;
        return std::nullopt;
    }
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    m_badFile = identity;
    return std::nullopt;
}

fs::Status JSONStoreBase::keepBadFileAside()
{
    // write() calls this only while m_badFile is set, which the comparison below relies on.
    const std::expected<DataFiles::FileIdentity, int> current = DataFiles::identityOf(m_path);
    if (!current) {
        if (current.error() != ENOENT) // cannot tell what is there: write nothing over it
            return std::unexpected(std::error_code(current.error(), std::system_category()));
        m_badFile.reset();
        return {};
    }
    if (*current != *m_badFile) {
        m_badFile.reset();
        return {};
    }
    for (int attempt = 1; attempt <= kMaxKeepAsideAttempts; ++attempt) {
        const fs::Status moved =
            m_fileSystem->move(nativePath(m_path), nativePath(keptAsideName(m_path, attempt)));
        if (moved) {
            m_badFile.reset();
            return {};
        }
        // Only a taken name leads to the next attempt. Other errors end the save with the mark
        // still set, so a later save tries again.
        if (moved.error() != std::errc::file_exists)
            return moved;
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::optional<QByteArray> JSONStoreBase::encoded(const QJsonValue &value)
{
    QJsonDocument document;
    // An undefined value, such as a list holding an unwritable date, matches neither branch and
    // becomes invalid_argument in saveJSONLater().
    if (value.isObject())
        document.setObject(value.toObject());
    else if (value.isArray())
        document.setArray(value.toArray());
    else
        return std::nullopt;
    return document.toJson(QJsonDocument::Indented);
}

bool JSONStoreBase::saveJSON(const QJsonValue &value)
{
    const QFuture<fs::Status> saved = saveJSONLater(value);
    StoreWriter::shared().flush();
    return saved.result().has_value(); // finished by now, so nothing is waited for here
}

QFuture<fs::Status> JSONStoreBase::saveJSONLater(const QJsonValue &value)
{
    const std::optional<QByteArray> bytes = encoded(value);
    if (!bytes)
        return QtFuture::makeReadyFuture<fs::Status>(
            std::unexpected(std::make_error_code(std::errc::invalid_argument)));
    // The lambda owns its share of the encoded bytes, so later changes to the caller's value do
    // not reach this write.
    return StoreWriter::shared().queue(nativePath(m_path), [this, bytes = *bytes] { return write(bytes); });
}

fs::Status JSONStoreBase::write(const QByteArray &bytes)
{
    fs::FileSystem &files = *m_fileSystem;
    const std::string path = nativePath(m_path);
    // The order matters: each failure returns before the final write, so the new content never
    // replaces a bad file that could not be moved.
    const std::string folder(fs::PathNames::parentFolder(path));
    if (fs::Status made = files.createPrivateFolder(folder); !made)
        return made;
    if (m_badFile) {
        if (fs::Status keptAside = keepBadFileAside(); !keptAside)
            return keptAside;
    }
    const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    return files.writeFileAtomically(path, std::span<const std::uint8_t>(begin, std::size_t(bytes.size())));
}

} // namespace velmora
