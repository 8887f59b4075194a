#include "platform/desktop/UpdateWindow.h"

#include "platform/desktop/Workspace.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::desktop {

UpdateWindow::UpdateWindow(Kind kind, const QString &productName, const QString &currentVersion,
    const QString &newVersion, const QUrl &downloadURL, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_version(kind == Kind::available ? newVersion : QString())
    , m_downloadURL(kind == Kind::available ? downloadURL : QUrl())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Software Update"));

    QString message;
    QString informative;
    switch (kind) {
    case Kind::upToDate:
        message = QStringLiteral("You're up to date.");
        informative =
            QStringLiteral("%1 %2 is the newest version available.").arg(productName, currentVersion);
        break;
    case Kind::available:
        message = QStringLiteral("%1 %2 is available.").arg(productName, newVersion);
        informative = QStringLiteral("You have version %1. The download page opens in your browser.")
                          .arg(currentVersion);
        break;
    case Kind::failed:
        message = QStringLiteral("%1 couldn't check for updates.").arg(productName);
        informative = QStringLiteral("The update server could not be reached or sent no usable answer. "
                                     "Try again later.");
        break;
    }

    m_message = new QLabel(message, this);
    m_message->setTextFormat(Qt::PlainText);
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    m_informative = new QLabel(informative, this);
    m_informative->setTextFormat(Qt::PlainText);
    m_informative->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(this);
    if (kind == Kind::available) {
        QPushButton *downloadButton =
            buttons->addButton(QStringLiteral("Download"), QDialogButtonBox::AcceptRole);
        downloadButton->setDefault(true);
        buttons->addButton(QStringLiteral("Later"), QDialogButtonBox::RejectRole);
        connect(downloadButton, &QPushButton::clicked, this, &UpdateWindow::download);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    } else {
        buttons->addButton(QDialogButtonBox::Ok);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_informative);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

QString UpdateWindow::message() const
{
    return m_message->text();
}

QString UpdateWindow::informativeText() const
{
    return m_informative->text();
}

void UpdateWindow::download()
{
    if (m_downloadURL.scheme() == QLatin1String("https"))
        Workspace::openURL(m_downloadURL);
    accept();
}

} // namespace velmora::desktop
