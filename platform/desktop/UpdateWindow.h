#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;

namespace velmora::desktop {

// The update service's small window: the answer to a check the user asked for, or an update found
// in the background while the application was in front. Deletes itself when closed.
class UpdateWindow : public QDialog
{
    Q_OBJECT

public:
    enum class Kind { upToDate, available, failed };

    // `newVersion` and `downloadURL` only for `available`; the URL is an https address.
    UpdateWindow(Kind kind, const QString &productName, const QString &currentVersion,
        const QString &newVersion = {}, const QUrl &downloadURL = {}, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // The release offered; empty unless `available`.
    QString version() const { return m_version; }
    QString message() const;
    QString informativeText() const;
    QUrl downloadURL() const { return m_downloadURL; }

    // Opens the download page in the browser and closes the window (the "Download" button).
    void download();

private:
    Kind m_kind;
    QString m_version;
    QUrl m_downloadURL;
    QLabel *m_message = nullptr;
    QLabel *m_informative = nullptr;
};

} // namespace velmora::desktop
