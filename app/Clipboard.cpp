#include "app/Clipboard.h"

#include "core/ImageFormat.h"
#include "platform/desktop/Pasteboard.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>

namespace velmora::Clipboard {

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

} // namespace

void copyFile(const QUrl &fileURL)
{
    if (!fileURL.isLocalFile())
        return;
    const QString path = fileURL.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists())
        return;

    auto *item = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    item->setUrls({url});
    item->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());

    const QByteArray extension = info.suffix().toUtf8();
    if (const std::optional<ImageFormat> format = ImageFormat::fromPathExtension(extension.toStdString())) {
        QFile file(path);
        if (info.isFile() && file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (file.error() == QFileDevice::NoError)
                item->setData(mimeType(*format), bytes);
        }
    }
    desktop::Pasteboard::write(item);
}

} // namespace velmora::Clipboard
