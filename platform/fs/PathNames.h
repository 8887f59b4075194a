#pragma once

#include <string>
#include <string_view>

#if defined(QT_CORE_LIB)
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>
#endif

// The names inside a path, for every layer that takes paths apart. Paths are the system's bytes
// (std::string, std::string_view); they are cut at "/" and "." as text, without asking the file
// system, and no byte is interpreted beyond ASCII "/" and ".". The views returned point into the
// argument (or at a constant "." or "/"), so they live as long as it does.
namespace velmora::fs::PathNames {

// "/a/b//" -> "/a/b"; "/" stays "/".
std::string_view withoutTrailingSlashes(std::string_view path);

// "/a/b/c" -> "c"; "c" -> "c"; "/" -> "/". Trailing slashes are ignored: "/a/b/" -> "b".
std::string_view lastComponent(std::string_view path);

// "/a/b/c" -> "/a/b"; "/a" -> "/"; "c" -> ".". Trailing slashes are ignored, on the path and on
// the parent it answers: "/a//b/" -> "/a".
std::string_view parentFolder(std::string_view path);

// "a" + "b" -> "a/b" without doubling the slash; "" + "b" -> "/b".
std::string joined(std::string_view folder, std::string_view name);

// A file name cut at its last dot: "Shot.png" -> "Shot" + "png", "a.tar.gz" -> "a.tar" + "gz".
// A leading dot starts a hidden name, not an extension, and a trailing dot leaves none: ".png",
// "a." and "a" have no extension and are all stem.
struct NameParts
{
    std::string_view stem;
    std::string_view extension; // without the dot; empty when there is none
};
NameParts nameParts(std::string_view name);

// The extension of a file name as nameParts() cuts it, exactly as written.
inline std::string_view extension(std::string_view name)
{
    return nameParts(name).extension;
}

// `stem` + "." + `extension`, or `stem` alone when there is no extension.
std::string withExtension(std::string_view stem, std::string_view extension);

// ASCII letters lower-cased, every other byte as it is: how extensions are compared.
std::string asciiLower(std::string_view text);

#if defined(QT_CORE_LIB)
// For code over QtCore: the one conversion between Qt's strings and the system's bytes (Qt's file
// name codec, UTF-8 on Linux). nativePath gives what the system calls take; displayPath gives the
// text to show and to hand to Qt.
inline std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

inline QString displayPath(std::string_view path)
{
    return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
}

// Whether the path survives the trip through text: true for every UTF-8 path. A byte that is no
// UTF-8 shows as U+FFFD in displayPath, and that text names another file (or none), so such a
// path is kept as bytes and only shown as text.
inline bool isText(std::string_view path)
{
    return nativePath(displayPath(path)) == path;
}

// A file URL naming exactly these bytes: percent-encoded where they are no UTF-8.
inline QUrl fileURL(std::string_view path)
{
    if (isText(path))
        return QUrl::fromLocalFile(displayPath(path));
    return QUrl::fromEncoded(
        "file://" + QByteArray(path.data(), qsizetype(path.size())).toPercentEncoding("/"), QUrl::StrictMode);
}

// The bytes a local file URL names, taken from its percent-encoded form (QUrl::toLocalFile
// decodes to text and so loses bytes that are no UTF-8). A host is kept as toLocalFile keeps it,
// as "//host/path".
inline std::string localFilePath(const QUrl &url)
{
    std::string path;
    if (const QString host = url.host(QUrl::FullyEncoded); !host.isEmpty())
        path = "//" + host.toStdString();
    path += QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
    return path;
}
#endif

} // namespace velmora::fs::PathNames
