#pragma once

#include "platform/fs/FileSystem.h"

#include <QString>

#include <string>
#include <string_view>

// The extended attribute that marks files Velmora produced or has finished with, so that neither
// a result nor an original is picked up again. Only the attribute's presence counts; its value is
// never read. A symbolic link is never followed: the marker belongs to the file at the name, a
// link carries none and cannot be marked (its target, perhaps outside every watched folder, is
// left alone). Marking is best effort: on a file system without user attributes it simply fails.
namespace velmora::ProcessedMarker {

// The attribute's name as other platforms spell it.
inline constexpr std::string_view attributeName = "app.velmora.processed";
// Linux keeps unprivileged attributes in the "user." namespace.
inline constexpr std::string_view extendedAttributeName = "user.app.velmora.processed";
// One byte, "1".
inline constexpr std::string_view value = "1";

// True when the attribute exists on the file.
bool isMarked(const std::string &path, fs::FileSystem &fileSystem = fs::FileSystem::shared());
// Sets the attribute, creating or replacing it; true on success.
bool mark(const std::string &path, fs::FileSystem &fileSystem = fs::FileSystem::shared());
// Removes the attribute; true on success.
bool unmark(const std::string &path, fs::FileSystem &fileSystem = fs::FileSystem::shared());

// The same for an open file: the very file that was opened, whatever its name holds by now.
bool mark(const fs::FileDescriptor &file, fs::FileSystem &fileSystem = fs::FileSystem::shared());
bool unmark(const fs::FileDescriptor &file, fs::FileSystem &fileSystem = fs::FileSystem::shared());

// The same for a path held as a QString (converted with the file-name encoding).
bool isMarked(const QString &path, fs::FileSystem &fileSystem = fs::FileSystem::shared());
bool mark(const QString &path, fs::FileSystem &fileSystem = fs::FileSystem::shared());
bool unmark(const QString &path, fs::FileSystem &fileSystem = fs::FileSystem::shared());

} // namespace velmora::ProcessedMarker
