/*
 * Starts a program with fork and execve and gathers its standard output through a pipe. The
 * constructor keeps the read end; readUntil and finish both append to the same m_output, so text
 * taken in by one stays visible to the other. Once finish has waited for the child, m_reaped stops
 * further signals and waits, since the system may give the pid to another process.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

ChildProcess::ChildProcess(
    const std::vector<std::string> &arguments, const std::vector<std::string> &environment)
{
    // These arrays only borrow the strings' characters; execve needs a null pointer at the end of
    // each.
    std::vector<char *> argv, envp;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string &variable : environment)
        envp.push_back(const_cast<char *>(variable.c_str()));
    envp.push_back(nullptr);

    int pipe[2];
    // Both ends close on exec; the copy dup2 makes on standard output does not inherit that flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(pipe[1], STDOUT_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    if (pid < 0) {
        ::close(pipe[0]);
        return;
    }
    // A failed execve still counts as started and shows only as exit status 127.
    m_pid = pid;
    m_output_fd = pipe[0];
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
    }
    if (m_output_fd >= 0)
        ::close(m_output_fd);
}

bool ChildProcess::readUntil(std::string_view text, std::chrono::milliseconds timeout)
{
    // One deadline covers all the reads, so output trickling in cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_output.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready {m_output_fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(m_output_fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_output.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

int ChildProcess::finish()
{
    if (m_output_fd >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_output_fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Waiting comes after draining: a child blocked on a full pipe would never exit.
    if (m_pid > 0 && !m_reaped) {
        ::waitpid(m_pid, &m_status, 0);
        m_reaped = true;
    }
    return m_status;
}

void ChildProcess::kill(int signal)
{
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, signal);
}

bool wasKilledBy(int status, int signal)
{
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

bool endedWell(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace velmora::test
