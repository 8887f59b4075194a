/*
 * Runs checks in forked children and gives such a child a user namespace, and on request a mount
 * namespace, where it acts as root.
 */
#include "support/OwnNamespaces.h"

#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

namespace {

bool writeText(const char *path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
    // Flushing here makes a write the kernel refuses show in the stream's state.
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

int exitStatusOf(const std::function<int()> &check)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(check());
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool enterOwnNamespaces(bool withMounts)
{
    // Read before unshare(): inside the new namespace the ids are unmapped until the maps are
    // written.
    const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
    // Without privileges, gid_map can be written only once setgroups is denied. For user 1000 the
    // uid line is "0 1000 1": one id, root inside.
    if (::unshare(CLONE_NEWUSER | (withMounts ? CLONE_NEWNS : 0)) != 0
        || !writeText("/proc/self/setgroups", "deny") || !writeText("/proc/self/uid_map", "0 " + uid + " 1")
        || !writeText("/proc/self/gid_map", "0 " + gid + " 1"))
        return false;
    return !withMounts || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool setInotifyWatchLimit(int watches)
{
    return writeText("/proc/sys/user/max_inotify_watches", std::to_string(watches));
}

} // namespace velmora::test
