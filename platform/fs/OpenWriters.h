#pragma once

#include <cstdint>
#include <optional>

// Whether a file is open for writing somewhere: the two ways Linux can tell.
namespace velmora::fs::OpenWriters {

// Asks the kernel for a read lease on `fd` (open read-only) and gives it back at once: the lease
// is refused with EAGAIN while any descriptor on the system can write to the file, and granted
// otherwise. About 4 µs. None when no lease can be had: the file is not ours (without
// CAP_LEASE), its file system has no leases, or SIGURG is handled in this process (see the .cpp).
// A writer that opens the file in the microseconds the lease is held waits that long (or, opening
// without blocking, is told to try again).
std::optional<bool> byLease(int fd);

// Looks through the open files of every process in /proc that we may look at for `fd`'s file
// open for writing: each descriptor's link is compared with the file's path and, where they
// match, its flags and inode are read from fdinfo. Nothing of the files themselves is touched, so
// a hung network mount cannot stall it; a few milliseconds for a few thousand descriptors.
// Processes of other users are out of sight, and so are descriptors that reach the file through
// another path (a hard link, a bind mount).
bool inProcessTable(int fd);

} // namespace velmora::fs::OpenWriters
