/*
 * Loads a thumbnail asynchronously and paints it cropped to the item. A changed path or size, or
 * the item's completion, leads to load(), which clears the picture and either shows a finished
 * result at once or leaves it to m_watcher. show() is the one place that replaces m_image; it also
 * discards the scaled copy, which paint() rebuilds when needed.
 */
#include "ui/ThumbnailImage.h"

#include "app/Thumbnailer.h"

#include <QBrush>
#include <QColorSpace>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace velmora::ui {

ThumbnailImage::ThumbnailImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // A cancelled future can finish without a result, so the count is checked before result() is
    // read.
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        // Only the answer to the latest load is shown.
        if (m_watchedLoad == m_loads && m_watcher.future().resultCount() > 0)
            show(m_watcher.result());
    });
}

void ThumbnailImage::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
    load();
}

void ThumbnailImage::setMaxPixelSize(int size)
{
    if (size == m_maxPixelSize)
        return;
    m_maxPixelSize = size;
    emit maxPixelSizeChanged();
    load();
}

void ThumbnailImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void ThumbnailImage::componentComplete()
{
    // The base call must come first: load() returns early until isComponentComplete() is true.
    QQuickPaintedItem::componentComplete();
    load();
}

void ThumbnailImage::load()
{
    // During creation QML sets the properties one by one; waiting gives a single load with the
    // final path and size.
    if (!isComponentComplete())
        return;
    // Counted before the check for an empty path, so clearing the path also outdates a pending
    // load: with load 3 watched, m_loads becomes 4 and the answer to 3 is dropped.
    ++m_loads;
    show(std::nullopt);
    if (m_path.isEmpty())
        return;
    const QFuture<std::optional<QImage>> future = Thumbnailer::thumbnail(m_path, m_maxPixelSize);
    if (future.isFinished())
        show(future.result()); // cached: no placeholder frame in between
    else {
        m_watchedLoad = m_loads;
        m_watcher.setFuture(future);
    }
}

void ThumbnailImage::show(const std::optional<QImage> &image)
{
    const bool had = hasImage();
    m_image = image.value_or(QImage());
    // Painted as sRGB, like everything else on the screen.
    if (!m_image.isNull() && m_image.colorSpace().isValid() && m_image.colorSpace() != QColorSpace::SRgb)
        m_image.convertToColorSpace(QColorSpace::SRgb);
    // A new picture may be painted at an unchanged size, which paint() alone would not notice.
    m_scaled = {};
    if (had != hasImage())
        emit hasImageChanged();
    update();
}

void ThumbnailImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize target(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    // Scaled once per size in device pixels with a smooth filter, then drawn one texel per pixel.
    if (m_scaled.isNull() || m_scaledFor != target) {
        // The placement below divides by the ratio itself, so a pixel ratio stored in the image
        // must not count a second time.
        QImage source = m_image;
        source.setDevicePixelRatio(1);
        m_scaled = source.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        m_scaledFor = target;
    }
    // Filling the rounded rectangle with the picture as a brush keeps the corners antialiased.
    QTransform placement;
    // Centres the overflow. A square picture in a 100 by 50 item at ratio 2 is scaled to 200 by
    // 200 pixels, giving offsets 0 and (50 - 100) / 2 = -25, so 25 units are cut off at top and
    // bottom.
    placement.translate((width() - m_scaled.width() / ratio) / 2, (height() - m_scaled.height() / ratio) / 2);
    placement.scale(1 / ratio, 1 / ratio);
    QBrush brush(m_scaled);
    brush.setTransform(placement);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(boundingRect(), m_radius, m_radius);
}

} // namespace velmora::ui
