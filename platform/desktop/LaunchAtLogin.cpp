/*
 * Manages the autostart entry file that starts the application at login. The path is worked out
 * from the environment on each call, reading goes through one helper, and the switch-off keys are
 * checked before Exec is looked at. Writing builds the whole text anew and replaces the file in
 * one atomic write. execArgument and execProgram are counterparts, so a change to the quoting in
 * one needs the matching change in the other.
 */
#include "platform/desktop/LaunchAtLogin.h"

#include "platform/desktop/ApplicationID.h"
#include "platform/desktop/SettingsFile.h"

#include "platform/fs/PathNames.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
        // The backslash is escaped in the same pass as the control characters, so the backslashes
        // added for those are not doubled again.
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

// Whether the [Desktop Entry] group switches the entry off.
bool isSwitchedOff(const QString &text)
{
    const QString group = QStringLiteral("Desktop Entry");
    // A missing key yields no value, which equals neither word, so an entry with neither key
    // counts as switched on.
    return SettingsFile::entry(text, group, QStringLiteral("Hidden")) == u"true"
        || SettingsFile::entry(text, group, QStringLiteral("X-GNOME-Autostart-enabled")) == u"false";
}

// The file a program names, links resolved; a bare name is looked up in PATH. Empty when there is
// no such file.
QString resolvedProgram(const QString &program)
{
    const QString path =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    // canonicalFilePath follows symbolic links and is empty for a file that does not exist, so a
    // vanished program and a name not found in PATH both end as an empty string.
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

} // namespace

LaunchAtLogin::LaunchAtLogin(fs::FileSystem &fileSystem)
    : m_fileSystem(fileSystem)
{ }

std::optional<QString> LaunchAtLogin::entryPath() const
{
    QString config;
    if (auto value = m_fileSystem.environmentVariable("XDG_CONFIG_HOME"); value && value->starts_with('/')) {
        config = displayPath(*value);
    } else {
        auto home = m_fileSystem.homeFolder();
        if (!home || home->empty())
            return std::nullopt;
        config = displayPath(*home) + QLatin1String("/.config");
    }
    // Trailing slashes are cut so that "/home/me/cfg//" gives
    // "/home/me/cfg/autostart/velmora.desktop".
    while (config.size() > 1 && config.endsWith(QLatin1Char('/')))
        config.chop(1);
    return config + QLatin1String("/autostart/velmora.desktop");
}

std::optional<QByteArray> LaunchAtLogin::readEntry() const
{
    const std::optional<QString> path = entryPath();
    // A folder of that name counts as no entry.
    if (!path || !m_fileSystem.exists(nativePath(*path)) || m_fileSystem.isFolder(nativePath(*path)))
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool LaunchAtLogin::isRegistered() const
{
    const std::optional<QByteArray> text = readEntry();
    return text && !isSwitchedOff(QString::fromUtf8(*text));
}

std::optional<QString> LaunchAtLogin::registeredExecutable() const
{
    const std::optional<QByteArray> bytes = readEntry();
    if (!bytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(*bytes);
    if (isSwitchedOff(text))
        return std::nullopt;
    const std::optional<QString> exec =
        SettingsFile::entry(text, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    return exec ? execProgram(*exec) : std::nullopt;
}

bool LaunchAtLogin::refresh(const QString &executable) const
{
    // registeredExecutable gives none both for a switched-off entry and for one without a usable
    // Exec. Asking isRegistered first leaves the former alone, while the latter goes on to be
    // rewritten.
    if (executable.isEmpty() || !isRegistered())
        return false;
    const std::optional<QString> program = registeredExecutable();
    const QString registered = program ? resolvedProgram(*program) : QString();
    // Two programs that cannot be found both resolve to an empty string; without the emptiness
    // test they would pass for the same file and the stale entry would stay. With /usr/bin/velmora
    // linked to /opt/velmora/velmora, either name resolves to the latter and nothing is written.
    if (!registered.isEmpty() && registered == resolvedProgram(executable))
        return false;
    return registerApplication(executable);
}

bool LaunchAtLogin::registerApplication(const QString &executable) const
{
    const std::optional<QString> path = entryPath();
    if (!path || executable.isEmpty())
        return false;
    const QString folder = path->left(path->lastIndexOf(QLatin1Char('/')));
    if (!m_fileSystem.createFolder(nativePath(folder)))
        return false;
    const QByteArray text = desktopEntry(executable);
    // The span is a view of the bytes in text, which must therefore stay alive and unchanged until
    // the write returns.
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t *>(text.constData()), std::size_t(text.size()));
    return m_fileSystem.writeFileAtomically(nativePath(*path), bytes).has_value();
}

bool LaunchAtLogin::unregister() const
{
    const std::optional<QString> path = entryPath();
    if (!path)
        return false;
    if (!m_fileSystem.exists(nativePath(*path)))
        return true;
    return m_fileSystem.remove(nativePath(*path)).has_value();
}

QByteArray LaunchAtLogin::desktopEntry(const QString &executable)
{
    // Exec is a command line and needs argument quoting, while TryExec is a plain path and gets
    // just the string escapes. For "/opt/My App/velmora", Exec holds the path within double quotes
    // and TryExec holds it bare.
    const QString text = QLatin1String("[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=Velmora\n"
                                       "Comment=Shrinks new images in the folders you watch\n")
        + QLatin1String("Icon=") + ApplicationID::value() + QLatin1Char('\n') + QLatin1String("Exec=")
        + execArgument(executable) + QLatin1Char('\n') + QLatin1String("TryExec=") + escapedValue(executable)
        + QLatin1Char('\n')
        + QLatin1String("Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

QString LaunchAtLogin::execArgument(const QString &argument)
{
    // Quoting comes first and string escaping last, so a reader undoes them in reverse. A '$'
    // becomes "\$" and then "\\$"; a single backslash becomes two and then four. '%' is doubled
    // because a lone one starts a field code in Exec.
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

std::optional<QString> LaunchAtLogin::execProgram(const QString &command)
{
    QString program;
    if (!command.startsWith(QLatin1Char('"'))) {
        // Leading spaces are skipped, so " velmora --quiet" gives "velmora". Backslashes in an
        // unquoted program are kept as they are.
        program = command.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        program.replace(QLatin1String("%%"), QLatin1String("%"));
        return program.isEmpty() ? std::nullopt : std::optional(program);
    }
    for (qsizetype i = 1; i < command.size(); ++i) {
        const QChar c = command[i];
        if (c == QLatin1Char('"'))
            return program.isEmpty() ? std::nullopt : std::optional(program);
        // The character after a backslash is taken literally and stepped over, so an escaped quote
        // does not end the argument. A backslash at the very end is kept as text, and the loop
        // then runs out without a closing quote.
        if (c == QLatin1Char('\\') && i + 1 < command.size()) {
            program += command[++i];
        } else if (c == QLatin1Char('%') && i + 1 < command.size() && command[i + 1] == QLatin1Char('%')) {
            program += c;
            ++i;
        } else {
            program += c;
        }
    }
    return std::nullopt; // no closing quote
}

} // namespace velmora::desktop
