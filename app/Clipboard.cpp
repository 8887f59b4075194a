/*
 * Offers one file to other applications in several clipboard forms held by a single QMimeData. The
 * image form depends on the extension alone, as the content is never decoded; when the bytes can't
 * be read, only that form is left out and the URLs still go out.
 */
#include "app/Clipboard.h"

#include "core/ImageFormat.h"
#include "platform/desktop/Clipboard.h"
#include "platform/fs/PathNames.h"

#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace velmora::Clipboard {

namespace stdfs = std::filesystem;

namespace {

QString mimeType(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png:
        return QStringLiteral("image/png");
    case ImageFormat::jpeg:
        return QStringLiteral("image/jpeg");
    case ImageFormat::webp:
        return QStringLiteral("image/webp");
    case ImageFormat::heic:
        return QStringLiteral("image/heic");
    case ImageFormat::tiff:
        return QStringLiteral("image/tiff");
    }
    return {};
}

// The whole content of a regular file; none for anything else or when it cannot be read.
std::optional<QByteArray> readRegularFile(const std::string &path)
{
    // Tested before opening, because opening a FIFO for reading would block this thread until a
    // writer appears. The error_code overload makes a failed lookup return false instead of
    // throwing.
    std::error_code error;
    if (!stdfs::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return QByteArray::fromStdString(bytes);
}

} // namespace

void copyFile(const std::string &path)
{
    std::error_code error;
    // exists() follows symbolic links, so a dangling link counts as absent and the clipboard keeps
    // its content.
    if (!path.starts_with('/') || !stdfs::exists(path, error))
        return;

    // Allocated only after the last early return, so no path drops the item before write().
    auto *item = new QMimeData;
    const QUrl url = fs::PathNames::fileURL(path);
    item->setUrls({url});
    // The URL is percent-encoded: a space in the name appears as %20.
    item->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());

    const std::string_view name = fs::PathNames::lastComponent(path);
    if (const std::optional<ImageFormat> format = ImageFormat::fromPathExtension(fs::PathNames::extension(name))) {
        if (std::optional<QByteArray> bytes = readRegularFile(path))
            item->setData(mimeType(*format), *bytes);
    }
    desktop::Clipboard::write(item);
}

} // namespace velmora::Clipboard
