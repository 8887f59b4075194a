#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

#include <sys/types.h>

namespace velmora::DataFiles {

// Reading a store file and telling which file a path named: what the JSON stores need beyond
// the shared file-system layer.

// Which file a path named at one moment: device and inode.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// Files larger than this are not read at all (ours hold a few kilobytes).
inline constexpr qint64 maxReadSize = 16 * 1024 * 1024;

// The whole content of a regular file, or the errno of the failure (EFBIG above maxReadSize). When
// the file could be opened, `identity` (if given) receives the file that was read.
std::expected<QByteArray, int> readWholeFile(const QString &path, FileIdentity *identity = nullptr);

// The identity of what `path` names now (following links), or the errno (ENOENT when nothing).
std::expected<FileIdentity, int> identityOf(const QString &path);

} // namespace velmora::DataFiles
