#include "platform/desktop/OpenPanel.h"

#include <QDir>
#include <QFileDialog>

namespace velmora::desktop::OpenPanel {

namespace {

QStringList run(QFileDialog &dialog, const QString &prompt)
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setDirectory(QDir::homePath());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

std::optional<QString> chooseFolder(const QString &title, const QString &prompt)
{
    QFileDialog dialog(nullptr, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    const QStringList chosen = run(dialog, prompt);
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(chosen.first());
}

QStringList chooseFiles(const QString &title, const QString &prompt, const QStringList &nameFilters)
{
    QFileDialog dialog(nullptr, title);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(nameFilters);
    QStringList chosen = run(dialog, prompt);
    for (QString &path : chosen)
        path = QDir::cleanPath(path);
    return chosen;
}

} // namespace velmora::desktop::OpenPanel
