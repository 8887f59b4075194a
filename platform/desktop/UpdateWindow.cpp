/*
 * Shows the outcome of one update check in a fixed-size dialog that deletes itself once closed.
 * The constructor picks the texts by kind, asks the shared factory for an item to show and sizes
 * the window to it. Escape and download() both go through close(), so finished() has a single
 * source in event(). A factory set later does not alter windows already built.
 */
#include "platform/desktop/UpdateWindow.h"

#include "platform/desktop/Workspace.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QQuickItem>
#include <QScreen>
#include <QtMath>

#include <utility>

namespace velmora::desktop {

namespace {

UpdateWindow::ContentFactory &contentFactory()
{
    // Built on first use, so setting a factory does not depend on the order in which static
    // objects are initialized.
    static UpdateWindow::ContentFactory factory;
    return factory;
}

} // namespace

void UpdateWindow::setContentFactory(ContentFactory factory)
{
    contentFactory() = std::move(factory);
}

// Version and address are kept only for `available`; for the other kinds download() finds no https
// address and just closes.
UpdateWindow::UpdateWindow(Kind kind, const QString &productName, const QString &currentVersion,
    const QString &newVersion, const QUrl &downloadURL)
    : m_kind(kind)
    , m_version(kind == Kind::available ? newVersion : QString())
    , m_downloadURL(kind == Kind::available ? downloadURL : QUrl())
{
    setTitle(tr("Software Update"));
    setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));

    switch (kind) {
    case Kind::upToDate:
        m_message = tr("You're up to date.");
        m_informativeText = tr("%1 %2 is the newest version available.").arg(productName, currentVersion);
        break;
    case Kind::available:
        m_message = tr("%1 %2 is available.").arg(productName, newVersion);
        m_informativeText = tr("You have version %1. The download page opens in your browser.").arg(currentVersion);
        break;
    case Kind::failed:
        m_message = tr("%1 couldn't check for updates.").arg(productName);
        m_informativeText =
            tr("The update server could not be reached or sent no usable answer. Try again later.");
        break;
    }

    if (contentFactory())
        m_content = contentFactory()(*this);
    if (m_content) {
        // The QObject parent owns the item, while the parent item makes it appear in the window.
        m_content->setParent(this);
        m_content->setParentItem(contentItem());
        connect(m_content, &QQuickItem::implicitWidthChanged, this, &UpdateWindow::fitContent);
        connect(m_content, &QQuickItem::implicitHeightChanged, this, &UpdateWindow::fitContent);
    }
    // Comes before the positioning, which halves the final width and height to centre the window.
    fitContent();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setPosition(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

UpdateWindow::~UpdateWindow()
{
    // The content goes before the window it lives in.
    delete m_content;
}

void UpdateWindow::fitContent()
{
    QSize size(360, 140);
    // Rounded up so that nothing is cut off: an implicit width of 300.2 gives 301.
    if (m_content)
        size = QSize(qCeil(m_content->implicitWidth()), qCeil(m_content->implicitHeight()));
    // Not resizable: the window manager is told the one size it may have.
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
    if (m_content)
        m_content->setSize(size);
}

void UpdateWindow::download()
{
    if (m_downloadURL.scheme() == QLatin1String("https"))
        Workspace::openURL(m_downloadURL);
    close();
}

bool UpdateWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        break;
    case QEvent::Close:
        // A second close event can arrive before the deferred deletion runs; the flag keeps
        // finished() to one emission.
        if (!m_finished) {
            m_finished = true;
            emit finished();
            // Not deleted at once, as this handler still passes the event to the base class.
            deleteLater();
        }
        break;
    default:
        break;
    }
    return QQuickWindow::event(event);
}

} // namespace velmora::desktop
