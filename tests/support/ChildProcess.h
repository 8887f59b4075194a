#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velmora::test {

// A program started for a test with exactly the arguments and environment given (execve), its
// standard output read through a pipe.
class ChildProcess
{
public:
    ChildProcess(const std::vector<std::string> &arguments, const std::vector<std::string> &environment);
    // Kills the child if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool isStarted() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Reads until `text` has arrived (true), the output ends or `timeout` passes (false).
    bool readUntil(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads everything until the child closes its output, then reaps it; the wait status.
    int finish();
    void kill(int signal);
    // What the child wrote so far.
    const std::string &output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_output_fd = -1;
    bool m_reaped = false;
    int m_status = 0;
    std::string m_output;
};

// Whether a wait status says the process was killed by `signal`.
bool wasKilledBy(int status, int signal);
// Whether it ended by itself with status 0.
bool endedWell(int status);

} // namespace velmora::test
