#pragma once

#include "platform/fs/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora::desktop {

// Starting the application at login through an XDG autostart entry of the user's own:
// $XDG_CONFIG_HOME/autostart/velmora.desktop (~/.config/autostart when XDG_CONFIG_HOME is unset or
// not absolute). The entry is read and written on every call; nothing is cached.
class LaunchAtLogin
{
public:
    explicit LaunchAtLogin(fs::FileSystem &fileSystem = fs::FileSystem::shared());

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

    // The program the registered entry's Exec starts (its first argument, unquoted); none when the
    // entry is missing, switched off or has no readable Exec.
    std::optional<QString> registeredExecutable() const;

    // Keeps a registered entry starting `executable` after the application moved: when the entry's
    // program is another file than `executable` (links resolved; a bare name is looked up in PATH;
    // a program that no longer exists is another file), a fresh entry for `executable` is written.
    // A missing or switched-off entry is left alone. True when the entry was rewritten.
    bool refresh(const QString &executable) const;

    // The entry's text for `executable`.
    static QByteArray desktopEntry(const QString &executable);

    // One Exec argument quoted as the Desktop Entry format asks: within double quotes, with
    // '"', '`', '$' and '\' escaped by a backslash, '%' doubled, and the result escaped once more as
    // a string value ('\' as "\\", newline, tab and carriage return as "\n", "\t", "\r").
    static QString execArgument(const QString &argument);

    // The program of an Exec command line, as it reads once the string value's escapes ("\\",
    // "\s", "\n", ...) are undone: the first argument, with execArgument's quotes, backslashes and
    // doubled '%' undone (an unquoted one ends at a space); none when a quote is left open or the
    // line is empty.
    static std::optional<QString> execProgram(const QString &command);

private:
    // The entry file's bytes; none when it is missing or unreadable.
    std::optional<QByteArray> readEntry() const;

    fs::FileSystem &m_fileSystem;
};

} // namespace velmora::desktop
