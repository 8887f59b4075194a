/*
 * Writes, checks and removes the autostart entry that starts the application at login, with its
 * own small parser for the two switch-off keys. Path, escaping and quoting follow the same steps
 * as in LaunchAtLogin, and both classes work on the same file, so each sees what the other wrote.
 * The state lives in that file alone, and a change to the path or format here has to be made there
 * too.
 */
#include "platform/desktop/LoginItem.h"

#include "platform/fs/PathNames.h"

#include <QFile>

#include <span>

namespace velmora::desktop {

using fs::PathNames::displayPath;
using fs::PathNames::nativePath;

namespace {

// A string value as the Desktop Entry format writes it.
QString escapedValue(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // Working character by character on the input keeps the backslashes added here from being
        // escaped a second time.
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Whether the group's lines switch the entry off. Keys are case-sensitive, spaces around '=' are
// allowed, and only the [Desktop Entry] group counts.
bool isSwitchedOff(const QByteArray &text)
{
    // Keys ahead of the first group header belong to no group and are ignored.
    bool inMainGroup = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        // Trimming also removes the '\r' of files with CRLF line ends, which would otherwise spoil
        // the comparisons below.
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Any other header, such as "[Desktop Action New]", ends the main group, so a
            // "Hidden=true" beneath it has no effect.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        // The split is at the first '=', and both sides are trimmed: "Hidden = true" gives
        // "Hidden" and "true".
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // The first match decides; a later "Hidden=false" does not switch the entry back on.
        // Values are case-sensitive, so "True" does not match.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return true;
    }
    return false;
}

} // namespace

LoginItem::LoginItem(fs::FileSystem &fileSystem)
    : m_fileSystem(fileSystem)
{ }

std::optional<QString> LoginItem::entryPath() const
{
    QString config;
    // A relative or unset XDG_CONFIG_HOME falls through to the home folder, and an empty home
    // folder counts as none.
    if (auto value = m_fileSystem.environmentVariable("XDG_CONFIG_HOME"); value && value->starts_with('/')) {
        config = displayPath(*value);
    } else {
        auto home = m_fileSystem.homeFolder();
        if (!home || home->empty())
            return std::nullopt;
        config = displayPath(*home) + QLatin1String("/.config");
    }
    while (config.size() > 1 && config.endsWith(QLatin1Char('/')))
        config.chop(1);
    return config + QLatin1String("/autostart/velmora.desktop");
}

bool LoginItem::isRegistered() const
{
    const std::optional<QString> path = entryPath();
    // A folder at the entry's path is not an entry, and a file that cannot be opened is reported
    // as not registered.
    if (!path || !m_fileSystem.exists(nativePath(*path)) || m_fileSystem.isFolder(nativePath(*path)))
        return false;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return !isSwitchedOff(file.readAll());
}

bool LoginItem::registerApplication(const QString &executable) const
{
    const std::optional<QString> path = entryPath();
    if (!path || executable.isEmpty())
        return false;
    // The path ends in "/velmora.desktop", so cutting at the last slash leaves the autostart
    // folder, which has to exist before the file can be written.
    const QString folder = path->left(path->lastIndexOf(QLatin1Char('/')));
    if (!m_fileSystem.createFolder(nativePath(folder)))
        return false;
    const QByteArray text = desktopEntry(executable);
    // The span does not own the bytes; text has to outlive the write.
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t *>(text.constData()), std::size_t(text.size()));
    return m_fileSystem.writeFileAtomically(nativePath(*path), bytes).has_value();
}

bool LoginItem::unregister() const
{
    const std::optional<QString> path = entryPath();
    if (!path)
        return false;
    // An entry that is already gone is the wanted result, so remove is not called and cannot fail
    // on it.
    if (!m_fileSystem.exists(nativePath(*path)))
        return true;
    return m_fileSystem.remove(nativePath(*path)).has_value();
}

QByteArray LoginItem::desktopEntry(const QString &executable)
{
    // The group header has to come first, since keys count toward the group above them. TryExec
    // takes the path with string escapes but without the quotes and doubled '%' that belong to an
    // Exec command line.
    const QString text = QLatin1String("[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=Velmora\n"
                                       "Comment=Shrinks new images in the folders you watch\n"
                                       "Icon=velmora\n")
        + QLatin1String("Exec=") + execArgument(executable) + QLatin1Char('\n') + QLatin1String("TryExec=")
        + escapedValue(executable) + QLatin1Char('\n')
        + QLatin1String("Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

QString LoginItem::execArgument(const QString &argument)
{
    // Two layers are applied in a fixed order: argument quoting in the loop, then string escaping
    // of the result. A '"' in the path becomes '\"' and leaves as '\\"'; swapping the layers would
    // leave the quoting backslashes unescaped.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$':
        case '\\':
            quoted += QLatin1Char('\\') + c;
            break;
        case '%':
            quoted += QLatin1String("%%");
            break;
        default:
            quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return escapedValue(quoted);
}

} // namespace velmora::desktop
