// The watch pipeline with the application's timing (0.5 s debounce, 0.25 s stability interval,
// 120 s timeout) on real folders and a real inotify:
//   BM_Latency     - from the last write of a file to the start of its processing, 100 files
//                    written 50 ms apart (median and max);
//   BM_Throughput  - 1,000 small PNGs landing at once in one folder, through the real processor
//                    and engine: files per second from the first write to the last result, and
//                    the process's peak resident memory (VmHWM);
//   BM_IdleWakeups - context switches of every thread of the process over ten idle seconds
//                    while two folders are watched.

#include "bench/ProcStatus.h"
#include "pipeline/FileProcessor.h"
#include "pipeline/WatchPipeline.h"
#include "tests/pipeline/OutcomeRecorderTestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace velmora;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace stdfs = std::filesystem;

namespace {

// A temporary folder that lasts as long as the object. The benchmarks declare it before their
// pipeline, so on leaving the scope, by break as well, the pipeline is destroyed first and the
// folder is removed after it.
class BenchFolder
{
public:
    BenchFolder()
    {
        std::string pattern = (stdfs::temp_directory_path() / "velmora-pipeline-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        // Symbolic links are resolved because BM_Latency looks up the paths the pipeline hands it
        // by exact text, and a temporary directory reached through a link could be spelled in two
        // ways.
        m_path = stdfs::canonical(pattern).string();
    }
    ~BenchFolder()
    {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the process.
        stdfs::remove_all(m_path, error);
    }
    const std::string &path() const { return m_path; }
    std::string operator/(const std::string &relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// The size limit is zero so that small files count too, such as the 1,024-byte one BM_IdleWakeups
// writes. Fields not named here keep their defaults.
FolderRule ruleFor(const std::string &folder)
{
    return FolderRule {.path = QFile::decodeName(QByteArray::fromStdString(folder)), .minimumFileSizeKB = 0};
}

// Where the benchmarks that only count processing send their outcomes: nowhere.
test::FunctionRecorder ignored([](ProcessingOutcome) { return QtFuture::makeReadyFuture(); });

using bench::statusValue;

// Context switches per thread of this process, by thread name and id.
std::map<std::string, long> contextSwitchesByThread()
{
    std::map<std::string, long> switches;
    for (const auto &task : stdfs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        const std::string status = (task.path() / "status").string();
        // Threads can share a name, so the id keeps their entries apart. statusValue matches from
        // the start of a line, so the voluntary key does not pick up the nonvoluntary line.
        switches[name + "/" + task.path().filename().string()] =
            statusValue(status, "voluntary_ctxt_switches")
            + statusValue(status, "nonvoluntary_ctxt_switches");
    }
    return switches;
}

// A 160 x 120 RGB PNG of gradients with a little noise, about 55 KiB, written the way simple
// tools write PNGs (no row filters, zlib level 6): the engine makes it about half as large.
std::vector<std::uint8_t> smallPNG(unsigned seed)
{
    constexpr std::uint32_t width = 160;
    constexpr std::uint32_t height = 120;
    // The standard fixes this generator's output for a given seed, so the same seed gives the same
    // pixels on every run.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> rows;
    // A row is one filter byte and 160 x 3 colour bytes, 481 together, so the 120 rows take 57,720
    // bytes before compression.
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(0); // filter: none
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t noise = random() % 8;
            // One noise value from 0 to 7 is shared by the pixel's three channels. At x = 159 the
            // ramp gives 159 * 255 / 160 = 253, so noise of 7 would make 260 and is held at 255.
            rows.push_back(static_cast<std::uint8_t>(std::min(255u, x * 255 / width + noise)));
            rows.push_back(static_cast<std::uint8_t>(std::min(255u, y * 255 / height + noise)));
            // The seed shifts this channel, so the images differ in more than their noise. It
            // wraps instead of clamping: with seed 9, 333 + 139 + 7 = 479 becomes 223.
            rows.push_back(static_cast<std::uint8_t>((seed * 37 + (x + y) / 2 + noise) % 256));
        }
    }
    // compressBound gives the largest size zlib can need for this input. The length goes in as the
    // capacity and comes back as the bytes written, and the resize drops the rest.
    std::vector<std::uint8_t> pixels(compressBound(static_cast<uLong>(rows.size())));
    uLongf length = static_cast<uLongf>(pixels.size());
    compress2(pixels.data(), &length, rows.data(), static_cast<uLong>(rows.size()), 6);
    pixels.resize(length);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto be32 = [](std::vector<std::uint8_t> &out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    // The length field counts the data alone, while the checksum covers type and data. IEND
    // therefore has length 0 and a checksum over its four type bytes. Numbers go high byte first:
    // 160 is written as 0, 0, 0, 160.
    const auto chunk = [&](const char *type, const std::vector<std::uint8_t> &data) {
        be32(png, static_cast<std::uint32_t>(data.size()));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        be32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<std::uint8_t> header;
    be32(header, width);
    be32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    chunk("IHDR", header);
    chunk("IDAT", pixels);
    chunk("IEND", {});
    return png;
}

// The stream is a temporary and closes at the end of the statement, so the writing is over when
// the call returns.
void writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The callback only notes the time and answers with a skip, so the figures show the pipeline's own
// waiting, debounce included, and no compression. The pauses between files alone make the single
// iteration last at least five seconds.
void BM_Latency(benchmark::State &state)
{
    constexpr int files = 100;
    for (auto _ : state) {
        BenchFolder folder;
        std::mutex mutex;
        std::condition_variable changed;
        std::map<std::string, Clock::time_point> started;
        WatchPipeline pipeline(
            [&](std::string path, FolderRule) {
                {
                    std::lock_guard lock(mutex);
                    // emplace keeps the first time for a path, so a second call for the same file
                    // would neither change its latency nor raise the count.
                    started.emplace(path, Clock::now());
                    changed.notify_all();
                }
                return QtFuture::makeReadyFuture(
                    ProcessingOutcome(ProcessingOutcome::Skipped {path, SkipReason::noGain}));
            },
            Timing {}, ignored);
        // Waiting here keeps the cost of setting the rules out of the first latencies.
        pipeline.setRules({ruleFor(folder.path())}).waitForFinished();

        const std::vector<std::uint8_t> bytes(200 * 1024, 0x55);
        std::map<std::string, Clock::time_point> lastWrite;
        for (int i = 0; i < files; ++i) {
            const std::string path = folder / ("Screenshot " + std::to_string(i) + ".png");
            {
                std::ofstream out(path, std::ios::binary);
                out.write(
                    reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                out.flush();
                lastWrite[path] = Clock::now(); // the close below brings the last event
            }
            std::this_thread::sleep_for(50ms);
        }
        // Held to the end of the iteration, so no callback changes the map while it is read. Being
        // declared after the pipeline, the lock is released before the pipeline is destroyed.
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, 60s, [&] { return started.size() >= files; })) {
            state.SkipWithError("not every file was processed");
            break;
        }
        std::vector<double> latencies;
        for (const auto &[path, written] : lastWrite)
            latencies.push_back(
                std::chrono::duration<double, std::milli>(started.at(path) - written).count());
        std::sort(latencies.begin(), latencies.end());
        state.counters["files"] = files;
        // With an even count the median is the mean of the two middle values, here those at
        // indexes 49 and 50.
        state.counters["median_ms"] = (latencies[files / 2 - 1] + latencies[files / 2]) / 2;
        state.counters["min_ms"] = latencies.front();
        state.counters["max_ms"] = latencies.back();
    }
}
BENCHMARK(BM_Latency)->Iterations(1)->Unit(benchmark::kSecond);

// Two callbacks count under one mutex: the continuation on the processor's future counts results,
// and the recorder counts the outcomes handed to it. What they capture is declared before the
// pipeline and so outlives it.
void BM_Throughput(benchmark::State &state)
{
    constexpr int files = 1000;
    for (auto _ : state) {
        BenchFolder folder;
        std::vector<std::vector<std::uint8_t>> images;
        for (unsigned i = 0; i < 10; ++i)
            images.push_back(smallPNG(i));
        // VmHWM is the peak of the whole process so far, benchmarks run earlier included. The two
        // readings show whether this run raised it; equal figures mean only that the run stayed at
        // or below the old peak.
        const long peakBefore = statusValue("/proc/self/status", "VmHWM");

        FileProcessor processor;
        std::mutex mutex;
        std::condition_variable changed;
        int finished = 0;
        int skipped = 0;
        int reported = 0;
        test::FunctionRecorder counting([&](ProcessingOutcome) {
            std::lock_guard lock(mutex);
            ++reported;
            changed.notify_all();
            return QtFuture::makeReadyFuture();
        });
        WatchPipeline pipeline(
            [&](std::string path, FolderRule rule) {
                return processor.process(std::move(path), std::move(rule))
                    .then([&](ProcessingOutcome outcome) {
                        std::lock_guard lock(mutex);
                        // Results carry the marker and never get here, unless the file system keeps
                        // no user attributes: then the name pattern skips them.
                        if (outcome.path().find("-min.") == std::string::npos) {
                            ++finished;
                            skipped += outcome.skipped() != nullptr;
                        }
                        changed.notify_all();
                        return outcome;
                    });
            },
            Timing {}, counting);
        pipeline.setRules({ruleFor(folder.path())}).waitForFinished();

        const auto begin = Clock::now();
        // The ten images are used in turn, a hundred files each: file 27 gets image 7.
        for (int i = 0; i < files; ++i)
            writeFile(
                folder / ("image " + std::to_string(i) + ".png"), images[std::size_t(i) % images.size()]);
        std::unique_lock lock(mutex);
        // Both conditions are needed, since a result can be counted before its outcome reaches the
        // recorder. With 10 files skipped, finished must reach 1,000 and reported 990.
        if (!changed.wait_for(lock, 300s, [&] { return finished >= files && reported + skipped >= files; })) {
            state.SkipWithError("not every file was processed");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        // UseManualTime makes this the reported time, so making the images and setting up the
        // watch are left out. A run of 20 seconds would give 50 files per second.
        state.SetIterationTime(seconds);
        state.counters["files"] = files;
        state.counters["compressed"] = reported;
        state.counters["skipped"] = skipped;
        state.counters["files_per_s"] = files / seconds;
        state.counters["input_KiB_each"] = static_cast<double>(images[0].size()) / 1024;
        state.counters["VmHWM_before_MiB"] = static_cast<double>(peakBefore) / 1024;
        state.counters["VmHWM_MiB"] = static_cast<double>(statusValue("/proc/self/status", "VmHWM")) / 1024;
    }
}
BENCHMARK(BM_Throughput)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleWakeups(benchmark::State &state)
{
    for (auto _ : state) {
        BenchFolder folder;
        stdfs::create_directories(folder / "Desktop");
        stdfs::create_directories(folder / "Downloads");
        std::atomic<int> processed = 0;
        WatchPipeline pipeline(
            [&](std::string path, FolderRule) {
                ++processed;
                return QtFuture::makeReadyFuture(
                    ProcessingOutcome(ProcessingOutcome::Skipped {path, SkipReason::noGain}));
            },
            Timing {}, ignored);
        pipeline.setRules({ruleFor(folder / "Desktop"), ruleFor(folder / "Downloads")}).waitForFinished();
        // One file goes through first, so that whatever the first file sets in motion is over
        // before the counting starts.
        writeFile(folder / "Desktop/shot.png", std::vector<std::uint8_t>(1024, 1));
        while (processed.load() == 0)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(1s); // everything settled

        const auto before = contextSwitchesByThread();
        std::this_thread::sleep_for(10s);
        const auto after = contextSwitchesByThread();
        // On Linux the main thread's id equals the process id, which tells it from the other
        // threads.
        const std::string mainThread = std::to_string(getpid());
        long watchers = 0;
        long others = 0;
        // A thread that started during the ten seconds counts in full. One that ended has no entry
        // in the second reading and adds nothing.
        for (const auto &[thread, count] : after) {
            const auto old = before.find(thread);
            const long delta = old == before.end() ? count : count - old->second;
            // Linux keeps 15 characters of a thread name, and the second prefix is exactly that
            // long. The slash marks the end of the name, so longer names that begin alike do not
            // match.
            if (thread.starts_with("velmora.watch/"))
                state.counters["pipeline_thread"] = static_cast<double>(delta);
            else if (thread.starts_with("app.velmora.wat/"))
                watchers += delta;
            else if (thread.substr(thread.rfind('/') + 1) != mainThread)
                others += delta; // the main thread's own sleep counts as one
        }
        state.counters["watcher_threads"] = static_cast<double>(watchers);
        state.counters["other_threads"] = static_cast<double>(others);
    }
}
BENCHMARK(BM_IdleWakeups)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// The benchmarks run on this thread and no Qt event loop is started, so what they wait for has to
// come from other threads.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so anything left ends the run before a
    // measurement starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
