// Watch set-up for a tree of 10,000 folders (time, resident and heap memory) and the watcher
// thread's wake-ups while nothing happens.

#include "bench/ProcStatus.h"
#include "pipeline/FolderWatcher.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <thread>

using namespace velmora;
namespace fs = std::filesystem;

namespace {

// Both constants feed the tree's construction and the reported folder count, so changing one
// changes the directories made and the counter together.
constexpr int topFolders = 100;
constexpr int subFolders = 99; // 100 + 100 * 99 = 10,000 folders below the root

// Built once per run under the temporary directory, removed at exit.
class BenchTree
{
public:
    // mkdtemp() replaces the X's in place, so the pattern has to be a writable string; its final
    // value is the root. The t folders come into being only as parents of their s folders: with
    // subFolders at 0 the inner loop would create nothing.
    BenchTree()
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-watch-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        for (int top = 0; top < topFolders; ++top) {
            for (int sub = 0; sub < subFolders; ++sub)
                fs::create_directories(m_root + "/t" + std::to_string(top) + "/s" + std::to_string(sub));
        }
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~BenchTree()
    {
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    const std::string &root() const { return m_root; }

private:
    std::string m_root;
};

// The tree is built on the first call and shared by both benchmarks, so creating the folders
// happens before their timing loops start.
const BenchTree &benchTree()
{
    static const BenchTree tree;
    return tree;
}

using bench::statusValue;

long residentKiB()
{
    return statusValue("/proc/self/status", "VmRSS");
}

std::string watcherTask()
{
    // Linux keeps at most 15 characters of a thread's name, so the label is cut to the same length
    // before it is compared with comm.
    const std::string name = std::string(FolderWatcher::queueLabel).substr(0, 15);
    for (const auto &task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name)
            return task.path().string();
    }
    return {};
}

long contextSwitches(const std::string &task)
{
    // Voluntary switches count the thread blocking, the others its being preempted. The sum also
    // catches a thread that woke and was preempted.
    return statusValue(task + "/status", "voluntary_ctxt_switches")
        + statusValue(task + "/status", "nonvoluntary_ctxt_switches");
}

void BM_WatchSetUp(benchmark::State &state)
{
    const std::string &root = benchTree().root();
    // Later iterations can reuse pages that an earlier watcher left resident and then show little
    // growth, so the largest delta is kept. The heap figure is the last iteration's.
    long maxResidentDelta = 0;
    double heapDelta = 0;
    for (auto _ : state) {
        // The watcher is constructed before the baselines are read, so the figures cover start()
        // alone.
        FolderWatcher watcher(root, std::chrono::milliseconds(100), [](std::vector<FolderWatcher::Event>) {});
        const long residentBefore = residentKiB();
        const std::size_t heapBefore = mallinfo2().uordblks;
        const auto begin = std::chrono::steady_clock::now();
        if (!watcher.start()) {
            state.SkipWithError("start() failed (watch limit?)");
            break;
        }
        // The clock is read before the /proc and heap queries, which keeps them and stop() out of
        // the reported time.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        maxResidentDelta = std::max(maxResidentDelta, residentKiB() - residentBefore);
        heapDelta = static_cast<double>(mallinfo2().uordblks - heapBefore);
        watcher.stop();
    }
    // The root counts too: 100 * (1 + 99) + 1 = 10,001.
    state.counters["folders"] = topFolders * (1 + subFolders) + 1;
    state.counters["rss_delta_KiB_max"] = static_cast<double>(maxResidentDelta);
    state.counters["heap_in_use_KiB"] = heapDelta / 1024;
}
// UseManualTime() makes the library use the SetIterationTime() values.
BENCHMARK(BM_WatchSetUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Context switches of the watcher thread over ten idle seconds on the big tree: expected 0.
void BM_IdleWakeups(benchmark::State &state)
{
    const std::string &root = benchTree().root();
    for (auto _ : state) {
        FolderWatcher watcher(root, std::chrono::milliseconds(100), [](std::vector<FolderWatcher::Event>) {});
        if (!watcher.start()) {
            state.SkipWithError("start() failed");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // let the thread reach poll()
        // The lookup has to happen while the watcher runs, since the task directory disappears
        // with its thread. The baseline comes after the settling sleep, so start-up switches are
        // not counted.
        const std::string task = watcherTask();
        const long before = contextSwitches(task);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.counters["wakeups_10s"] = static_cast<double>(contextSwitches(task) - before);
        watcher.stop();
    }
}
BENCHMARK(BM_IdleWakeups)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
