#pragma once

#include "platform/fs/FileSystem.h"

#include <QString>

namespace velmora::AppDirectories {

// The folder that holds config.json, stats.json and activity.json, computed on every call and not
// created here (the stores create it on their first save):
// - VELMORA_DATA_DIR when it is set and not empty, exactly as given ("~" is not expanded);
// - otherwise $XDG_DATA_HOME/Velmora, where an unset, empty or relative XDG_DATA_HOME means
//   ~/.local/share.
// The environment and the standard folders are read through `fileSystem`.
QString dataDirectory(fs::FileSystem &fileSystem = fs::FileSystem::shared());

} // namespace velmora::AppDirectories
