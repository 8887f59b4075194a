/*
 * Builds a file dialog on the stack for each request, lets a shared helper configure and run it,
 * and turns the outcome into a plain value.
 */
#include "platform/desktop/OpenPanel.h"

#include <QDir>
#include <QFileDialog>

namespace velmora::desktop::OpenPanel {

namespace {

bool run(QFileDialog &dialog, const QString &prompt)
{
    // Blocks until the dialog closes; callers set their file mode and filters beforehand.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setDirectory(QDir::homePath());
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

std::optional<QString> chooseFolder(const QString &title, const QString &prompt)
{
    QFileDialog dialog(nullptr, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    const QStringList chosen = run(dialog, prompt) ? dialog.selectedFiles() : QStringList();
    // Cancelling and accepting without a selection both end here as an empty list.
    if (chosen.isEmpty())
        return std::nullopt;
    // Normalizes the path, so "/data/pics/" comes back as "/data/pics".
    return QDir::cleanPath(chosen.first());
}

QList<QUrl> chooseFiles(const QString &title, const QString &prompt, const QStringList &nameFilters)
{
    QFileDialog dialog(nullptr, title);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(nameFilters);
    if (!run(dialog, prompt))
        return {};
    return dialog.selectedUrls();
}

} // namespace velmora::desktop::OpenPanel
