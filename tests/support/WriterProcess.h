#pragma once

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velmora::test {

// A program writing a file, in a process of its own, step by step: it opens the file for writing
// (created when missing), then sets its size, writes bytes at offsets, sleeps, renames it, waits
// for the test's word, and closes it, in the order given. Each step done is reported to the test,
// which can wait for it. Everything the child does is a plain system call, so it is safe to start
// from a test process with threads of its own.
class WriterProcess
{
public:
    struct Step
    {
        enum class Kind { resize, write, sleep, rename, holdOpen, close };
        Kind kind;
        std::int64_t offset = 0; // resize: the size; write: where the bytes go
        std::vector<std::uint8_t> bytes {};
        std::chrono::milliseconds delay {};
        std::string newPath {};

        static Step resize(std::int64_t size) { return {Kind::resize, size}; }
        static Step write(std::int64_t offset, std::vector<std::uint8_t> bytes)
        {
            return {Kind::write, offset, std::move(bytes)};
        }
        static Step sleep(std::chrono::milliseconds delay) { return {Kind::sleep, 0, {}, delay}; }
        static Step rename(std::string newPath) { return {Kind::rename, 0, {}, {}, std::move(newPath)}; }
        // Waits, the file still open, until release() is called.
        static Step holdOpen() { return {Kind::holdOpen}; }
        static Step close() { return {Kind::close}; }
    };

    // The out-of-order writer of multi-connection downloaders: the file at full size at once,
    // its last fifth, its first two fifths, a stall, the middle, another stall (complete but still
    // open), a hold until release(), then the close.
    static std::vector<Step> segmented(
        const std::vector<std::uint8_t> &bytes, std::chrono::milliseconds stall);

    // Starts the child. `flags` are open(2)'s beyond O_WRONLY | O_CLOEXEC (O_CREAT by default).
    WriterProcess(std::string path, std::vector<Step> steps, int flags = O_CREAT);
    // Kills the child if it still runs, and reaps it.
    ~WriterProcess();
    WriterProcess(const WriterProcess &) = delete;
    WriterProcess &operator=(const WriterProcess &) = delete;

    bool isStarted() const { return m_pid > 0; }
    // Waits until the file is open and `count` steps are done; false after `timeout`, or when the
    // child ended before.
    bool waitForSteps(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Lets a holdOpen step end.
    void release();
    // Waits for the child to end; true when it ran every step.
    bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    pid_t m_pid = -1;
    int m_progress = -1; // read end: one byte per step done
    int m_release = -1; // write end: one byte per release()
    std::size_t m_done = 0;
    bool m_exited = false;
    int m_status = 0;
};

} // namespace velmora::test
