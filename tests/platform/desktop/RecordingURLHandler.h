#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace velmora::test {

// Takes over QDesktopServices::openUrl for one URL scheme while it lives and records the URLs
// instead of starting a browser or file manager.
class RecordingURLHandler : public QObject
{
    Q_OBJECT

public:
    explicit RecordingURLHandler(const QString &scheme);
    ~RecordingURLHandler() override;

    const QList<QUrl> &openedURLs() const { return m_opened; }

public slots:
    void open(const QUrl &url);

private:
    QString m_scheme;
    QList<QUrl> m_opened;
};

} // namespace velmora::test
