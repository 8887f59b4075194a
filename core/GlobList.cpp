/*
 * Splits a comma-separated text into glob patterns and tests names against them with fnmatch. The
 * constructor fills both member lists in step and encodes each pattern once, so a match has only
 * the name to encode.
 */
#include "core/GlobList.h"

#include <QFile>

#include <fnmatch.h>

namespace velmora {

namespace {

bool isTrimmed(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QStringView trimmed(QStringView piece)
{
    qsizetype begin = 0, end = piece.size();
    while (begin < end && isTrimmed(piece[begin]))
        ++begin;
    while (end > begin && isTrimmed(piece[end - 1]))
        --end;
    return piece.sliced(begin, end - begin);
}

} // namespace

GlobList::GlobList(const QString &text)
{
    for (QStringView piece : QStringView(text).split(u',', Qt::SkipEmptyParts)) {
        const QStringView pattern = trimmed(piece);
        // Skips pieces that were only blanks: "*-min*, ,*.tmp" gives two patterns.
        if (pattern.isEmpty())
            continue;
        m_patterns.append(pattern.toString());
        m_encoded.append(QFile::encodeName(m_patterns.back()));
    }
}

bool GlobList::matches(const QString &name) const
{
    if (m_encoded.isEmpty())
        return false;
    const QByteArray encodedName = QFile::encodeName(name);
    for (const QByteArray &pattern : m_encoded) {
        // FNM_PERIOD is not set, so a leading "*" also matches a dot: "*-min*" matches
        // ".a-min.png".
        if (::fnmatch(pattern.constData(), encodedName.constData(), FNM_CASEFOLD) == 0)
            return true;
    }
    return false;
}

} // namespace velmora
