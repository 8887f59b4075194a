#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <QUrl>

namespace velmora::desktop::Workspace {

// Hands the URL to the desktop (the default browser for web addresses, the file manager for
// folders). False when the desktop refused it. Main thread only.
bool openURL(const QUrl &url);

// Shows the files selected in the file manager through org.freedesktop.FileManager1.ShowItems.
// When no file manager answers on the session bus, the folder holding the first file is opened
// instead. Asynchronous; paths are absolute local paths. Main thread only.
void revealInFileManager(const QStringList &paths);
// The same for file URLs, which name a file's bytes exactly (percent-encoded where they are no
// UTF-8), so any file name can be shown.
void revealURLsInFileManager(const QList<QUrl> &files);

// Starts a desktop program found on PATH with the given arguments, detached, without a shell: no
// argument is ever interpreted. False when the program is not installed or did not start.
bool launchApplication(const QString &program, const QStringList &arguments = {});

// The desktops named by XDG_CURRENT_DESKTOP ("GNOME", "KDE", ...), in order, upper-cased.
QStringList currentDesktops();

} // namespace velmora::desktop::Workspace
