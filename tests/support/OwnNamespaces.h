#pragma once

#include <functional>

// Tests that need what only root may do on the machine - mounting, a lower inotify watch limit -
// do it in a child process inside namespaces of its own, so the machine's own state is never
// touched. Where the system grants no such namespace the test is skipped.
namespace velmora::test {

// The exit status of a check that could not run: no namespace to be had here.
inline constexpr int namespaceUnavailable = 77;

// Runs `check` in a child process and answers its exit status; -1 when it did not exit normally.
// The child is single-threaded, as a namespace of its own requires.
int exitStatusOf(const std::function<int()> &check);

// In such a child: becomes root of a user namespace of its own (mapped to the caller's user and
// group), and with `withMounts` of a mount namespace of its own whose mounts are private. False
// where the system allows none.
bool enterOwnNamespaces(bool withMounts);

// In such a namespace: the inotify watch limit of its user, for this namespace alone.
bool setInotifyWatchLimit(int watches);

} // namespace velmora::test
