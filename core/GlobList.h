#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

// A rule's comma-separated ignore patterns, matched against a file name with shell-style wildcards
// ("*", "?", "[...]", backslash quoting) and letters compared regardless of case.
class GlobList
{
public:
    GlobList() = default;
    // Splits at ",", trims each piece of space separators and tabs (not line breaks), drops empty pieces.
    explicit GlobList(const QString &text);

    const QStringList &patterns() const { return m_patterns; }

    // True at the first pattern that matches `name` (the last path component, not a whole path).
    bool matches(const QString &name) const;

    friend bool operator==(const GlobList &a, const GlobList &b) { return a.m_patterns == b.m_patterns; }

private:
    QStringList m_patterns;
    QList<QByteArray> m_encoded; // the patterns as fnmatch reads them
};

} // namespace velmora
