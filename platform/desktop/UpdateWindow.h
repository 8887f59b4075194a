#pragma once

#include <QQuickWindow>
#include <QString>
#include <QUrl>

#include <functional>

namespace velmora::desktop {

// The update service's small window: the answer to a check the user asked for, or an update found
// in the background while the application was in front. A Qt Quick window like every other one:
// its content is the view the application hands over (setContentFactory), which reads the texts
// and calls download() and close() from the window; the window takes the content's size and
// cannot be resized. Escape closes it. Deletes itself when closed.
class UpdateWindow : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind CONSTANT FINAL)
    Q_PROPERTY(QString message READ message CONSTANT FINAL)
    Q_PROPERTY(QString informativeText READ informativeText CONSTANT FINAL)
    Q_PROPERTY(QString version READ version CONSTANT FINAL)
    // Whether the window offers the release for download (kind `available`).
    Q_PROPERTY(bool offersDownload READ offersDownload CONSTANT FINAL)

public:
    enum class Kind { upToDate, available, failed };
    Q_ENUM(Kind)

    // Builds the content of a window (null when it cannot: the window then has none). Set once by
    // the application before the first check; the window takes ownership of what it returns.
    using ContentFactory = std::function<QQuickItem *(UpdateWindow &window)>;
    static void setContentFactory(ContentFactory factory);

    // `newVersion` and `downloadURL` only for `available`; the URL is an https address.
    UpdateWindow(Kind kind, const QString &productName, const QString &currentVersion,
        const QString &newVersion = {}, const QUrl &downloadURL = {});
    ~UpdateWindow() override;

    Kind kind() const { return m_kind; }
    // The release offered; empty unless `available`.
    QString version() const { return m_version; }
    // The answer in one line ("You're up to date.") and what it means.
    QString message() const { return m_message; }
    QString informativeText() const { return m_informativeText; }
    QUrl downloadURL() const { return m_downloadURL; }
    bool offersDownload() const { return m_kind == Kind::available; }
    QQuickItem *content() const { return m_content; }

    // Opens the download page in the browser and closes the window (the "Download" button).
    Q_INVOKABLE void download();

signals:
    // The window closed, in whatever way.
    void finished();

protected:
    bool event(QEvent *event) override;

private:
    void fitContent();

    Kind m_kind;
    QString m_version;
    QUrl m_downloadURL;
    QString m_message;
    QString m_informativeText;
    QQuickItem *m_content = nullptr;
    bool m_finished = false;
};

} // namespace velmora::desktop
