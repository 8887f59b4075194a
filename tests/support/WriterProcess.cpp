/*
 * Forks a child that works through a list of file steps and keeps it in step with the test over
 * two pipes. The child writes one byte when the file is open and one after each step, and
 * waitForSteps() counts them; a holdOpen step blocks on the other pipe until release() writes to
 * it. The steps are built before the fork, so the child only reads memory it already has.
 */
#include "support/WriterProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace velmora::test {

namespace {

using Clock = std::chrono::steady_clock;

// Only async-signal-safe calls from here on: the child of a process with threads.
[[noreturn]] void runChild(
    const char *path, const std::vector<WriterProcess::Step> &steps, int flags, int progress, int release)
{
    using Kind = WriterProcess::Step::Kind;
    // Each kind of failure has its own exit status, from 10 to 16, so the wait status tells where
    // the child stopped.
    int fd = ::open(path, O_WRONLY | O_CLOEXEC | flags, 0644);
    if (fd < 0)
        ::_exit(10);
    const char done = 1;
    if (::write(progress, &done, 1) != 1) // open
        ::_exit(16);
    for (const WriterProcess::Step &step : steps) {
        switch (step.kind) {
        case Kind::resize:
            if (::ftruncate(fd, step.offset) != 0)
                ::_exit(11);
            break;
        case Kind::write: {
            std::size_t written = 0;
            // pwrite() may take only part of the bytes; the rest then goes to an offset moved on
            // by as much. An empty step writes nothing and still reports.
            while (written < step.bytes.size()) {
                const ssize_t n = ::pwrite(fd, step.bytes.data() + written, step.bytes.size() - written,
                    static_cast<off_t>(step.offset + static_cast<std::int64_t>(written)));
                if (n <= 0 && errno != EINTR)
                    ::_exit(12);
                if (n > 0)
                    written += static_cast<std::size_t>(n);
            }
            break;
        }
        case Kind::sleep: {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(step.delay);
            // tv_nsec must stay below one second, so 1500 ms becomes 1 s and 500000000 ns. An
            // interrupted nanosleep() leaves the remaining time in wait, and the loop sleeps only
            // that.
            timespec wait {static_cast<time_t>(seconds.count()),
                static_cast<long>(std::chrono::nanoseconds(step.delay - seconds).count())};
            while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) { }
            break;
        }
        case Kind::rename:
            if (::rename(path, step.newPath.c_str()) != 0)
                ::_exit(13);
            break;
        case Kind::holdOpen: {
            char word;
            if (::read(release, &word, 1) != 1)
                ::_exit(14);
            break;
        }
        case Kind::close:
            if (::close(fd) != 0)
                ::_exit(15);
            fd = -1;
            break;
        }
        if (::write(progress, &done, 1) != 1)
            ::_exit(16);
    }
    ::_exit(0);
}

} // namespace

std::vector<WriterProcess::Step> WriterProcess::segmented(
    const std::vector<std::uint8_t> &bytes, std::chrono::milliseconds stall)
{
    // For 10 bytes lastFifth is 8 and firstTwoFifths is 4: bytes 8 to 9 are written first, then 0
    // to 3, then 4 to 7.
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t lastFifth = size - size / 5;
    const std::int64_t firstTwoFifths = size * 2 / 5;
    const auto part = [&](std::int64_t from, std::int64_t to) {
        return std::vector<std::uint8_t>(bytes.begin() + from, bytes.begin() + to);
    };
    return {Step::resize(size), Step::write(lastFifth, part(lastFifth, size)),
        Step::write(0, part(0, firstTwoFifths)), Step::sleep(stall),
        Step::write(firstTwoFifths, part(firstTwoFifths, lastFifth)), Step::sleep(stall), Step::holdOpen(),
        Step::close()};
}

WriterProcess::WriterProcess(std::string path, std::vector<Step> steps, int flags)
{
    int progress[2], release[2];
    if (::pipe2(progress, O_CLOEXEC) != 0)
        return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(progress[0]);
        ::close(progress[1]);
        return;
    }
    // The parent must close its copy of progress[1] after the fork, or its read would never see
    // end of file when the child ends. A failed fork leaves m_pid at -1, so isStarted() is false.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(progress[0]);
        ::close(release[1]);
        runChild(path.c_str(), steps, flags, progress[1], release[0]);
    }
    ::close(progress[1]);
    ::close(release[0]);
    m_pid = pid;
    m_progress = progress[0];
    m_release = release[1];
}

WriterProcess::~WriterProcess()
{
    // A child that waitForExit() has reaped must not be signalled again: its pid may belong to
    // another process by then.
    if (m_pid > 0 && !m_exited) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
    }
    if (m_progress >= 0)
        ::close(m_progress);
    if (m_release >= 0)
        ::close(m_release);
}

bool WriterProcess::waitForSteps(std::size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Waiting for 3 steps needs 4 bytes. m_done carries over between calls, so count is measured
    // from the start of the child, not from the last wait.
    while (m_done < count + 1) { // the opening, then the steps
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready {m_progress, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[64];
        const ssize_t n = ::read(m_progress, buffer, sizeof buffer);
        if (n <= 0)
            return false; // the child ended
        m_done += static_cast<std::size_t>(n);
    }
    return true;
}

void WriterProcess::release()
{
    const char word = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_release, &word, 1);
}

bool WriterProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!m_exited && m_pid > 0) {
        // Asked before the deadline is checked, so even a zero timeout notices a child that has
        // already ended.
        const pid_t ended = ::waitpid(m_pid, &m_status, WNOHANG);
        if (ended == m_pid) {
            m_exited = true;
            break;
        }
        if (Clock::now() >= deadline)
            return false;
        ::usleep(2000);
    }
    return m_exited && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
}

} // namespace velmora::test
