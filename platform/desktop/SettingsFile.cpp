/*
 * Reads small INI-style configuration files in KConfig's format and looks up single entries.
 * Loading and parsing are separate, so the lookup works on any text and touches no file. Each
 * lookup scans the whole text, tracking the current group.
 */
#include "platform/desktop/SettingsFile.h"

#include <QFile>
#include <QStringView>

namespace velmora::desktop::SettingsFile {

namespace {

// 1 << 20 is 1,048,576 bytes; a larger file gives the same empty text as one that cannot be
// opened.
constexpr qint64 maximumSize = 1 << 20;

// Undoes the escapes KConfig writes into values (\s for a leading space, \t, \n, \r, \\).
QString unescaped(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            result += QLatin1Char(' ');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        // A doubled backslash lands here and yields a single one.
        default:
            result += next;
            break;
        }
    }
    return result;
}

} // namespace

QString read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumSize)
        return {};
    return QString::fromUtf8(file.read(maximumSize));
}

std::optional<QString> entry(
    const QString &text, const QString &group, const QString &key, const QString &home)
{
    std::optional<QString> found;
    QString current;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Only the outer brackets go, so "[A][B]" becomes "A][B". A header without its closing
            // bracket clears the group, which keeps the entries after it from counting towards the
            // previous one.
            current = line.endsWith(QLatin1Char(']')) ? line.mid(1, line.size() - 2).toString() : QString();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || current != group)
            continue;
        QStringView name = line.left(equals).trimmed();
        bool expand = false;
        bool localized = false;
        // Peels bracketed suffixes from the right: "Name[de][$e]" first sets expand, then
        // localized, and leaves "Name".
        while (name.endsWith(QLatin1Char(']'))) {
            const qsizetype open = name.lastIndexOf(QLatin1Char('['));
            if (open < 0)
                break;
            const QStringView flags = name.mid(open + 1, name.size() - open - 2);
            if (flags.startsWith(QLatin1Char('$')))
                expand = expand || flags.contains(QLatin1Char('e'));
            else
                localized = true;
            name = name.left(open).trimmed();
        }
        // Translated variants are skipped, so they never replace the plain entry.
        if (name != key || localized)
            continue;
        // Trimming comes before unescaping; the other way round, a leading space written as \s
        // would be lost.
        QString value = unescaped(line.mid(equals + 1).trimmed());
        if (expand && !home.isEmpty()) {
            value.replace(QLatin1String("${HOME}"), home);
            value.replace(QLatin1String("$HOME"), home);
        }
        // The scan goes on after a match, so the last duplicate wins, and an empty one erases an
        // earlier value.
        found = value.isEmpty() ? std::nullopt : std::optional(value);
    }
    return found;
}

} // namespace velmora::desktop::SettingsFile
