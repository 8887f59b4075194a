#pragma once

#include <cstdint>

namespace velmora::events {

// The flag bits of one file-system event. The values are the ones the watch pipeline tests, so
// they stay fixed whatever the event source underneath.
struct EventFlags
{
    // Events were lost (the kernel queue overflowed): whatever lies below the reported path
    // must be looked at again.
    static constexpr std::uint32_t mustScanSubDirs = 0x1;
    // The watched folder itself went away, was replaced, or came back: what the watched path
    // names has changed.
    static constexpr std::uint32_t rootChanged = 0x20;
    static constexpr std::uint32_t itemCreated = 0x100;
    static constexpr std::uint32_t itemRemoved = 0x200;
    // Permissions, owner, link count or times changed.
    static constexpr std::uint32_t itemInodeMetaMod = 0x400;
    // Either side of a move: the old name and the new name each get one event.
    static constexpr std::uint32_t itemRenamed = 0x800;
    static constexpr std::uint32_t itemModified = 0x1000;
    // Extended attributes changed. inotify reports these and inode changes alike, so the two
    // flags always come together on Linux.
    static constexpr std::uint32_t itemXattrMod = 0x8000;
    static constexpr std::uint32_t itemIsFile = 0x10000;
    static constexpr std::uint32_t itemIsDir = 0x20000;
    static constexpr std::uint32_t itemIsSymlink = 0x40000;

    // Linux only, beyond the values above: a process that had the file open for writing closed
    // it (it comes with itemModified). A file modified since its last such close is still open
    // for writing.
    static constexpr std::uint32_t itemWriteClosed = 0x1000000;
    // The folder at the path, and what lies below it, is not watched: the user's inotify watch
    // limit is reached.
    static constexpr std::uint32_t folderNotWatched = 0x2000000;

    // Created, renamed or modified: the item's content may be new.
    static constexpr std::uint32_t contentChange = itemCreated | itemRenamed | itemModified;
};

} // namespace velmora::events
