#pragma once

#include "platform/fs/FileSystem.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velmora::FolderAccess {

// What a check of a folder found: it can be read; nothing is there (or no folder: a file took its
// place); it is there but may not be read.
enum class Access { readable, missing, unreadable };

// Whether the folder can be read: its contents are listed on a worker thread. The future finishes
// on a worker thread; continue with .then(context, ...) to get back to the main thread. With
// `createIfMissing` a missing folder (and its missing parents) is made first, on the same thread:
// for a folder a desktop tool makes only when it first saves there. The check runs on `fileSystem`,
// which must outlive it.
QFuture<Access> request(
    const QString &path, bool createIfMissing = false, fs::FileSystem &fileSystem = fs::FileSystem::shared());

// Brings the application forward and asks for one folder to watch ("Watch Folder"; folders may be
// created in the dialog). The folder's path, or none when cancelled. Main thread.
std::optional<QString> chooseFolder();

// Brings the application forward and asks for PNG, JPEG, WebP, HEIC and TIFF files to compress
// ("Compress"; several may be chosen). Their file URLs, as a drop gives them, or an empty list when
// cancelled. Main thread.
QList<QUrl> chooseImages();

// The open dialog's file filters: all five formats together first, then one per format; every
// extension in lower and upper case.
QStringList imageNameFilters();

// The XDG Desktop and Downloads folders, or the home folder followed by "/Desktop" and "/Downloads"
// where user-dirs.dirs names none.
QString desktopPath();
QString downloadsPath();

// Where the user can do something about a folder Velmora may not read. Linux has no per-application
// file-access switches, so this opens the closest real place: on GNOME, Settings at "Applications"
// (the per-application permissions that sandboxed installs use for file access); on KDE Plasma,
// System Settings; anywhere else (or when that program is missing), the file manager showing
// `folderPath` selected in its parent folder, where its permissions can be inspected - or the home
// folder when no path is given. Main thread.
void openPrivacySettings(const QString &folderPath = {});

} // namespace velmora::FolderAccess
