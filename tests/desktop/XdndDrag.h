#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace velmora::test {

// A deterministic drag source over the XDND protocol (version 5), for driving drops onto windows
// of the application under test without synthesising pointer motion: it finds the XdndAware window
// under a point of the root window, enters it offering one type, moves over it, and either drops
// (serving the data through the XdndSelection) or leaves.
class XdndDrag
{
public:
    struct Answer
    {
        bool found = false;    // an XdndAware window lies under the point
        bool accepted = false; // XdndStatus accepted the drag
        QString action;        // the action XdndStatus named ("XdndActionCopy", ...)
        bool finished = false; // XdndFinished arrived after the drop
        quint32 target = 0;
    };

    // Drags `urls` as text/uri-list (or, with `asText`, their text as text/plain;charset=utf-8) to
    // (x, y) on the root window and drops it there, or leaves again without dropping.
    static Answer run(int x, int y, const QList<QUrl> &urls, bool drop, bool asText = false);
};

} // namespace velmora::test
