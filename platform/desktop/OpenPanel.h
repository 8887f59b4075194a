#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velmora::desktop::OpenPanel {

// Modal open dialogs (the desktop's own, through its portal or platform theme, where it offers one;
// Qt's otherwise). They run a nested event loop on the main thread. A QApplication is required.

// One directory; new folders may be created in the dialog. `title` is the window's title, `prompt`
// the accept button's text. The chosen folder's absolute path, or none when cancelled.
std::optional<QString> chooseFolder(const QString &title, const QString &prompt);

// Several existing files matching one of `nameFilters` ("PNG images (*.png *.PNG)", ...; the first
// is selected). The chosen files' URLs as the dialog gives them (a portal's carry the names' bytes),
// or an empty list when cancelled.
QList<QUrl> chooseFiles(const QString &title, const QString &prompt, const QStringList &nameFilters);

} // namespace velmora::desktop::OpenPanel
