#pragma once

#include "platform/fs/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

// The POSIX building blocks the Linux file system and its Trash share.
namespace velmora::fs::posix {

// The current errno as an error code.
std::error_code lastError();
std::error_code errorCode(int error);

// Writes every byte to `fd`, resuming after short writes and signals.
Status writeAll(int fd, std::span<const std::uint8_t> data);
// fsync, then close (a close error counts); the descriptor is closed either way.
Status syncAndClose(int fd);
// Makes a completed rename or create in `folder` durable.
Status syncFolder(const std::string &folder);

// rename that never replaces: renameat2(RENAME_NOREPLACE), or link + unlink where the file
// system does not support the flag. EXDEV and every other error are passed on. Relative names are
// taken in the folders `fromFolder` and `toFolder` (descriptors, or AT_FDCWD).
Status moveNoReplace(int fromFolder, const char *from, int toFolder, const char *to);
Status moveNoReplace(const std::string &from, const std::string &to);

// mkdir -p with `mode` for every folder it creates; an existing folder (links followed) is fine.
Status makeFolders(const std::string &path, mode_t mode);

} // namespace velmora::fs::posix
