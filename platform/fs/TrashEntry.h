#pragma once

#include <string>

namespace velmora::fs {

// One entry of a freedesktop.org Trash: its item under files/ and whether the item is there (a
// record in info/ whose item never arrived is an orphan).
struct TrashEntry
{
    std::string itemPath; // ".../files/<name>"
    bool hasItem = false;
};

} // namespace velmora::fs
