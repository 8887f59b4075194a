// A preloaded library for the kill tests: it counts the calls of the process that change a file
// system - creating and opening for writing, writes, syncs, renames, links, removals, folders,
// extended attributes, times, permissions, sizes - and kills the process with SIGKILL at the n-th
// once armed, before that call runs (a write of more than one byte is cut in half first, as a
// kill in the middle of it would leave it). Writes and syncs count only on regular files and
// folders, so a pipe to the test does not.
//
// The process arms it through velmora_kill_arm(n), found with dlsym (0 counts without killing),
// and reads the count with velmora_kill_calls(). Without the library preloaded, neither exists.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_long armedAt = -1; // -1: not counting
static atomic_long counted = 0;

void velmora_kill_arm(long n)
{
    atomic_store(&counted, 0);
    atomic_store(&armedAt, n);
}

long velmora_kill_calls(void)
{
    return atomic_load(&counted);
}

static int isFileOrFolder(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// True when this call is the one to die at (for a write: after half of it).
static int count(void)
{
    const long at = atomic_load(&armedAt);
    if (at < 0)
        return 0;
    const long n = atomic_fetch_add(&counted, 1) + 1;
    return at > 0 && n == at;
}

static void die(void)
{
    raise(SIGKILL);
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static int opensForWriting(int flags)
{
    return (flags & (O_CREAT | O_TRUNC)) || (flags & O_ACCMODE) != O_RDONLY;
}

static mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | __O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

// open(2) and its kin take a mode only with O_CREAT or O_TMPFILE; they count when they may write.
#define COUNTED_OPEN(name, params, args)                                                                     \
    int name params                                                                                          \
    {                                                                                                        \
        va_list arguments;                                                                                   \
        va_start(arguments, flags);                                                                          \
        const mode_t mode = modeOf(flags, arguments);                                                        \
        va_end(arguments);                                                                                   \
        if (opensForWriting(flags) && count())                                                               \
            die();                                                                                           \
        return REAL(name) args;                                                                              \
    }

COUNTED_OPEN(open, (const char *path, int flags, ...), (path, flags, mode))
COUNTED_OPEN(open64, (const char *path, int flags, ...), (path, flags, mode))
COUNTED_OPEN(openat, (int folder, const char *path, int flags, ...), (folder, path, flags, mode))
COUNTED_OPEN(openat64, (int folder, const char *path, int flags, ...), (folder, path, flags, mode))

// A write that is to die is cut in half first, as a kill in the middle of it would leave it.
#define COUNTED_WRITE(name, params, half, args)                                                              \
    ssize_t name params                                                                                      \
    {                                                                                                        \
        if (isFileOrFolder(fd) && count()) {                                                                 \
            if (size > 1)                                                                                    \
                REAL(name) half;                                                                             \
            die();                                                                                           \
        }                                                                                                    \
        return REAL(name) args;                                                                              \
    }

COUNTED_WRITE(write, (int fd, const void *data, size_t size), (fd, data, size / 2), (fd, data, size))
COUNTED_WRITE(pwrite, (int fd, const void *data, size_t size, off_t offset), (fd, data, size / 2, offset),
    (fd, data, size, offset))
COUNTED_WRITE(pwrite64, (int fd, const void *data, size_t size, off_t offset), (fd, data, size / 2, offset),
    (fd, data, size, offset))

ssize_t writev(int fd, const struct iovec *parts, int count_)
{
    if (isFileOrFolder(fd) && count())
        die();
    return REAL(writev)(fd, parts, count_);
}

#define COUNTED_ON_FD(result, name, params, args)                                                            \
    result name params                                                                                       \
    {                                                                                                        \
        if (isFileOrFolder(fd) && count())                                                                   \
            die();                                                                                           \
        return REAL(name) args;                                                                              \
    }
#define COUNTED(result, name, params, args)                                                                  \
    result name params                                                                                       \
    {                                                                                                        \
        if (count())                                                                                         \
            die();                                                                                           \
        return REAL(name) args;                                                                              \
    }

COUNTED_ON_FD(int, fsync, (int fd), (fd))
COUNTED_ON_FD(int, fdatasync, (int fd), (fd))
COUNTED_ON_FD(int, ftruncate, (int fd, off_t size), (fd, size))
COUNTED_ON_FD(int, fchmod, (int fd, mode_t mode), (fd, mode))
COUNTED_ON_FD(int, fchown, (int fd, uid_t user, gid_t group), (fd, user, group))
COUNTED_ON_FD(int, futimens, (int fd, const struct timespec times[2]), (fd, times))
COUNTED_ON_FD(int, fsetxattr, (int fd, const char *name, const void *value, size_t size, int flags),
    (fd, name, value, size, flags))
COUNTED_ON_FD(int, fremovexattr, (int fd, const char *name), (fd, name))
COUNTED(int, rename, (const char *from, const char *to), (from, to))
COUNTED(int, renameat, (int a, const char *from, int b, const char *to), (a, from, b, to))
COUNTED(int, renameat2, (int a, const char *from, int b, const char *to, unsigned int flags),
    (a, from, b, to, flags))
COUNTED(int, link, (const char *from, const char *to), (from, to))
COUNTED(int, linkat, (int a, const char *from, int b, const char *to, int flags), (a, from, b, to, flags))
COUNTED(int, unlink, (const char *path), (path))
COUNTED(int, unlinkat, (int folder, const char *path, int flags), (folder, path, flags))
COUNTED(int, rmdir, (const char *path), (path))
COUNTED(int, mkdir, (const char *path, mode_t mode), (path, mode))
COUNTED(int, mkdirat, (int folder, const char *path, mode_t mode), (folder, path, mode))
COUNTED(int, setxattr, (const char *path, const char *name, const void *value, size_t size, int flags),
    (path, name, value, size, flags))
COUNTED(int, lsetxattr, (const char *path, const char *name, const void *value, size_t size, int flags),
    (path, name, value, size, flags))
COUNTED(int, removexattr, (const char *path, const char *name), (path, name))
COUNTED(int, lremovexattr, (const char *path, const char *name), (path, name))
COUNTED(int, utimensat, (int folder, const char *path, const struct timespec times[2], int flags),
    (folder, path, times, flags))
COUNTED(int, truncate, (const char *path, off_t size), (path, size))
