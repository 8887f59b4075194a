// What it costs to ask whether a file is still being written, per settled file: a read lease
// taken and given back, the process table looked through (the way for files of other users, with
// this machine's processes and descriptors, plus `Extra` descriptors of this process), and the
// search for holes. Each with a real writer in another process, and without one.

#include "platform/fs/LinuxFileSystem.h"
#include "platform/fs/OpenWriters.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace velmora;

namespace {

// A file under the temporary directory, optionally held open for writing by a child process.
class Subject
{
public:
    explicit Subject(bool withWriter)
    {
        std::string pattern = "/tmp/velmora-writers-bench-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw std::runtime_error("mkstemp failed");
        m_path = pattern;
        std::vector<char> bytes(1 << 20, 7);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("write failed");
        ::close(fd);
        if (withWriter) {
            m_writer = ::fork();
            if (m_writer == 0) {
                ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
                ::pause();
                ::_exit(0);
            }
            ::usleep(50'000);
        }
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~Subject()
    {
        ::close(m_fd);
        if (m_writer > 0) {
            ::kill(m_writer, SIGKILL);
            ::waitpid(m_writer, nullptr, 0);
        }
        ::unlink(m_path.c_str());
    }
    int fd() const { return m_fd; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
    pid_t m_writer = -1;
};

void BM_Lease(benchmark::State &state)
{
    const Subject subject(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(fs::OpenWriters::byLease(subject.fd()));
}
BENCHMARK(BM_Lease)->ArgName("writer")->Arg(0)->Arg(1);

void BM_ProcessTable(benchmark::State &state)
{
    const Subject subject(state.range(0) != 0);
    std::vector<int> extra;
    for (int i = 0; i < state.range(1); ++i)
        extra.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    for (auto _ : state)
        benchmark::DoNotOptimize(fs::OpenWriters::inProcessTable(subject.fd()));
    for (const int fd : extra)
        ::close(fd);
}
BENCHMARK(BM_ProcessTable)
    ->ArgNames({"writer", "extra"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 10000})
    ->Unit(benchmark::kMicrosecond);

void BM_Holes(benchmark::State &state)
{
    const Subject subject(false);
    fs::LinuxFileSystem files;
    auto folder = files.openFolder("/tmp");
    auto file = files.openFile(*folder, subject.path().substr(5));
    for (auto _ : state)
        benchmark::DoNotOptimize(files.hasHoles(*file));
}
BENCHMARK(BM_Holes);

} // namespace

BENCHMARK_MAIN();
