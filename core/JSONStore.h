#pragma once

#include "core/DataFiles.h"
#include "core/JSONCoding.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Result.h"

#include <QFuture>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmora {

// The untyped half of JSONStore: one file, read and written whole.
class JSONStoreBase
{
public:
    // The store's file: `directory` with `fileName` appended.
    const QString &path() const { return m_path; }
    QUrl url() const { return QUrl::fromLocalFile(m_path); }

protected:
    JSONStoreBase(const QString &fileName, const QString &directory, fs::FileSystem &fileSystem);
    // Waits for this store's saves still queued.
    ~JSONStoreBase();
    JSONStoreBase(const JSONStoreBase &) = default;
    JSONStoreBase &operator=(const JSONStoreBase &) = default;

    // The parsed document; nothing when the file is missing, unreadable or not JSON.
    std::optional<QJsonValue> loadJSON();
    // The document that loadJSON() returned did not decode as the store's type.
    void rememberLoadedFileAsBad() { m_badFile = m_loadedFile; }
    bool saveJSON(const QJsonValue &value);
    QFuture<fs::Status> saveJSONLater(const QJsonValue &value);

private:
    // The document as the file holds it; nothing for a value that cannot be written (for example
    // a date out of range).
    static std::optional<QByteArray> encoded(const QJsonValue &value);
    // Creates the folder, moves a bad file aside and writes `bytes` atomically. On the store
    // writer's thread.
    fs::Status write(const QByteArray &bytes);
    // Where a file that failed to load goes before the first save over it: "<name>.unreadable", then
    // "<name>.unreadable 2", "<name>.unreadable 3", ... (the first free one, taken without replacing).
    static QString keptAsideName(const QString &path, int attempt);
    fs::Status keepBadFileAside();

    QString m_path;
    fs::FileSystem *m_fileSystem;
    // The file the last load() read, and the one it could not use.
    std::optional<DataFiles::FileIdentity> m_loadedFile;
    std::optional<DataFiles::FileIdentity> m_badFile;
};

// One JSON file holding one value of type T (see JSONCoding::Codec for what T provides).
//
// load() gives the value, or nothing when the file is missing, unreadable or malformed; the caller
// then starts from defaults. A file that existed but failed to load is never destroyed: the first
// save() after that load moves it aside to "<name>.unreadable" (or "<name>.unreadable 2", ...)
// before writing, so what the user had can be recovered by hand. Only the very file that failed is
// moved; if it was replaced in the meantime, the newcomer is simply overwritten as usual. A missing
// file is not a bad file.
//
// save() writes pretty-printed JSON with sorted keys atomically, creating the folder (and its parents)
// when needed; false leaves the previous file as it was. The folder is made 0700 and the file is
// 0600, whatever the umask: the user's rules and history are nobody else's to read or change.
// Folders are created, files written and bad files moved aside through `fileSystem`.
//
// saveLater() encodes the value at once and leaves the writing to the StoreWriter's thread, so the
// caller never waits for the disk; a later save of the same file that comes before the write has
// started replaces it (the last value wins). Its future ends, on the writer's thread, with the
// result of the write that ran (EINVAL at once for a value that cannot be written, such as a date
// out of range). save() is saveLater() waited for; it, load() and the destructor come after the
// saves queued before them, so a store never reads or writes behind its own back. Not for several
// threads at once; no caching.
template<typename T>
class JSONStore : public JSONStoreBase
{
public:
    JSONStore(const QString &fileName, const QString &directory,
        fs::FileSystem &fileSystem = fs::FileSystem::shared())
        : JSONStoreBase(fileName, directory, fileSystem)
    { }

    std::optional<T> load()
    {
        const std::optional<QJsonValue> json = loadJSON();
        if (!json)
            return std::nullopt;
        std::optional<T> value = JSONCoding::Codec<T>::decode(*json);
        if (!value)
            rememberLoadedFileAsBad();
        return value;
    }

    bool save(const T &value) { return saveJSON(JSONCoding::Codec<T>::encode(value)); }
    QFuture<fs::Status> saveLater(const T &value)
    {
        return saveJSONLater(JSONCoding::Codec<T>::encode(value));
    }
};

} // namespace velmora
