#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora::ui {

// The thumbnail of an image file, made by the Thumbnailer off the GUI thread and cached per path,
// drawn scaled to fill the item (proportions kept, the overflow cut off) inside a rounded
// rectangle of `radius`, at the window's pixel density. Until it has loaded, or when the file is
// missing or cannot be decoded, nothing is drawn and hasImage is false (the view shows its
// placeholder). A new path starts a new load; a result for a path no longer shown is dropped.
class ThumbnailImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged FINAL)
    Q_PROPERTY(int maxPixelSize READ maxPixelSize WRITE setMaxPixelSize NOTIFY maxPixelSizeChanged FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged FINAL)

public:
    explicit ThumbnailImage(QQuickItem *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    int maxPixelSize() const { return m_maxPixelSize; }
    void setMaxPixelSize(int size);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool hasImage() const { return !m_image.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void pathChanged();
    void maxPixelSizeChanged();
    void radiusChanged();
    void hasImageChanged();

protected:
    void componentComplete() override;

private:
    void load();
    void show(const std::optional<QImage> &image);

    QString m_path;
    int m_maxPixelSize = 96;
    qreal m_radius = 0;
    QImage m_image;
    // m_image scaled to fill m_scaledFor, the item's size in device pixels when last painted.
    QImage m_scaled;
    QSize m_scaledFor;
    // Every load counts; the watcher's future answers load m_watchedLoad.
    quint64 m_loads = 0;
    quint64 m_watchedLoad = 0;
    QFutureWatcher<std::optional<QImage>> m_watcher;
};

} // namespace velmora::ui
