#pragma once

#include <QString>

#include <optional>

namespace velmora::desktop::SettingsFile {

// The text of a desktop program's settings file; "" when it is missing, unreadable or larger than
// any settings file (1 MiB).
QString read(const QString &path);

// One entry of a settings file in the form KDE's KConfig and XFCE's XfceRc write: "[Group]" lines
// open a group (lines before the first one belong to the group ""), "key=value" lines fill it, "#"
// starts a comment. A key may carry bracketed flags: "key[$e]" asks for $HOME in the value to be
// expanded to `home`; an entry for one language ("key[de]") is not the entry itself. KConfig's
// escapes in values (\s, \t, \n, \r, \\) are undone. The last assignment wins. None when the entry
// is absent or empty.
std::optional<QString> entry(
    const QString &text, const QString &group, const QString &key, const QString &home = {});

} // namespace velmora::desktop::SettingsFile
