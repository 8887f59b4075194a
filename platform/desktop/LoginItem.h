#pragma once

#include "platform/fs/FileSystem.h"

#include <QString>

#include <optional>

namespace velmora::desktop {

// Starting the application at login through an XDG autostart entry of the user's own:
// $XDG_CONFIG_HOME/autostart/velmora.desktop (~/.config/autostart when XDG_CONFIG_HOME is unset or
// not absolute). The entry is read and written on every call; nothing is cached.
class LoginItem
{
public:
    explicit LoginItem(fs::FileSystem &fileSystem = fs::FileSystem::shared());

    // Where the entry lives; none when there is no home folder.
    std::optional<QString> entryPath() const;

    // The entry is present and not switched off by "Hidden=true" or
    // "X-GNOME-Autostart-enabled=false" in its [Desktop Entry] group.
    bool isRegistered() const;

    // Writes a fresh entry that starts `executable` (an absolute path), atomically, creating the
    // autostart folder when needed; a switched-off entry is replaced. False when it could not be
    // written (the previous entry is then untouched).
    bool registerApplication(const QString &executable) const;

    // Removes the entry; true when none is left (also when there was none).
    bool unregister() const;

    // The entry's text for `executable`.
    static QByteArray desktopEntry(const QString &executable);

    // One Exec argument quoted as the Desktop Entry format asks: within double quotes, with
    // '"', '`', '$' and '\' escaped by a backslash, '%' doubled, and the result escaped once more as
    // a string value ('\' as "\\", newline, tab and carriage return as "\n", "\t", "\r").
    static QString execArgument(const QString &argument);

private:
    fs::FileSystem &m_fileSystem;
};

} // namespace velmora::desktop
