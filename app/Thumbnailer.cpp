/*
 * Decodes image files into small pictures on a pool of two threads and hands them to the main
 * thread as futures. thumbnail() looks in the cache first, then among the decodes still running,
 * and only then starts decode(), which reads the file and passes the result through toQImage(). A
 * continuation on the application's thread moves each success from pending to the cache. Both
 * containers are touched only on that thread, so they need no lock.
 */
#include "app/Thumbnailer.h"

#include "platform/imageio/ImageSource.h"

#include <QCache>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <span>

namespace velmora::Thumbnailer {

namespace {

// QCache costs in KiB: room for a few hundred activity-list thumbnails.
constexpr qsizetype kCacheCostKiB = 32 * 1024;

struct State
{
    QCache<QString, QImage> cache {kCacheCostKiB};
    QHash<QString, QFuture<std::optional<QImage>>> pending;
};

// Main thread only.
State &state()
{
    static State s;
    return s;
}

QThreadPool *decodePool()
{
    // Never deleted, so leaving the process does not wait here for running decodes.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setThreadPriority(QThread::LowPriority);
        p->setObjectName(QStringLiteral("app.velmora.thumbnails"));
        return p;
    }();
    return pool;
}

// The service's 8-bit thumbnail as a QImage owning its pixels.
std::optional<QImage> toQImage(const imageio::Image &image)
{
    // The copy below reads bytesPerRow() bytes for each of height rows, so a shorter buffer is
    // turned down here.
    if (image.bitsPerComponent != 8 || image.width <= 0 || image.height <= 0
        || image.pixels.size() < image.bytesPerRow() * std::size_t(image.height))
        return std::nullopt;
    QImage::Format format;
    switch (image.channels) {
    case 1:
        format = QImage::Format_Grayscale8;
        break;
    case 2: // grey + alpha has no QImage format: spread to RGBA
    case 4:
        format = image.premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888;
        break;
    case 3:
        format = QImage::Format_RGB888;
        break;
    default:
        return std::nullopt;
    }
    QImage result(image.width, image.height, format);
    if (result.isNull())
        return std::nullopt;
    const std::size_t rowBytes = image.bytesPerRow();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t *source = image.pixels.data() + rowBytes * std::size_t(y);
        uchar *target = result.scanLine(y);
        if (image.channels == 2) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint8_t grey = source[2 * x];
                target[4 * x] = target[4 * x + 1] = target[4 * x + 2] = grey;
                target[4 * x + 3] = source[2 * x + 1];
            }
        } else {
            // Rows are copied one by one because QImage pads its lines to four bytes: five RGB
            // pixels take 15 bytes in a 16-byte line.
            std::memcpy(target, source, rowBytes);
        }
    }
    if (!image.iccProfile.empty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(QByteArray(
            reinterpret_cast<const char *>(image.iccProfile.data()), qsizetype(image.iccProfile.size())));
        if (space.isValid())
            result.setColorSpace(space);
    }
    result.setDevicePixelRatio(2.0);
    return result;
}

std::optional<QImage> decode(const QString &path, int maxPixelSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // The span only points into bytes, which is declared before source and so outlives it.
    const auto data =
        std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    const std::unique_ptr<imageio::ImageSource> source = imageio::ImageSource::create(data);
    if (!source)
        return std::nullopt;
    const auto thumbnail = source->createThumbnail(0, maxPixelSize, true);
    if (!thumbnail)
        return std::nullopt;
    return toQImage(*thumbnail);
}

} // namespace

QFuture<std::optional<QImage>> thumbnail(const QString &path, int maxPixelSize)
{
    State &s = state();
    if (const QImage *cached = s.cache.object(path))
        return QtFuture::makeReadyFuture(std::optional<QImage>(*cached));
    if (const auto running = s.pending.constFind(path); running != s.pending.cend()) {
        if (!running->isFinished())
            return *running;
        s.pending.erase(running); // a failure whose continuation already ran
    }
    if (maxPixelSize <= 0)
        return QtFuture::makeReadyFuture(std::optional<QImage>());

    QFuture<std::optional<QImage>> future =
        QtConcurrent::run(decodePool(), decode, path, maxPixelSize)
            .then(QCoreApplication::instance(), [path](std::optional<QImage> image) {
                State &s = state();
                s.pending.remove(path);
                if (image) {
                    // A 96 by 96 RGBA picture has 36,864 bytes and costs 36, so about 910 fit; one
                    // under 1 KiB costs 1, since a cost of 0 would never count against the limit.
                    const qsizetype cost = std::max<qsizetype>(1, image->sizeInBytes() / 1024);
                    s.cache.insert(path, new QImage(*image), cost);
                }
                return image;
            });
    // The continuation may already have run inside then() if the decode ended at once; pending
    // then keeps a finished future, which the isFinished() test above does not hand out.
    s.pending.insert(path, future);
    return future;
}

void clearCache()
{
    // Decodes in flight are left alone and still put their picture in the cache when they end.
    state().cache.clear();
}

} // namespace velmora::Thumbnailer
