#pragma once

#include <QList>
#include <QUuid>

#include <string>
#include <vector>

namespace velmora {

// What the watch pipeline watches, as far as the user needs to know: which rules' folders are
// not watched now, and which folders the user's inotify watch limit left out. A plain value; the
// application turns it into words.
struct WatchStatus
{
    // Enabled rules whose folder is not watched right now: missing, not a folder, gone since
    // (deleted, moved, unmounted), or without room for a watch. Each comes back by itself when
    // its folder does.
    QList<QUuid> unavailableRuleIDs;
    // Folders left unwatched because the user's inotify watch limit is reached - nothing below
    // them is watched either - rule by rule and top-most first; a rule's own folder among them
    // when not even that fit. The system's bytes.
    std::vector<std::string> unwatchedFolders;

    friend bool operator==(const WatchStatus &, const WatchStatus &) = default;
};

} // namespace velmora
