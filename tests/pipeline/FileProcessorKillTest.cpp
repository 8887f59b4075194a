// The kill test: a child process places results in a loop, each over a fresh original, and is
// killed with SIGKILL at a random moment. Afterwards every original must be in its place or in
// the Trash with its record, and every file under a final name must be whole. Hidden temporary
// files may stay behind.
#include "pipeline/FileProcessorTestSupport.h"

#include "core/OutputBehavior.h"
#include "support/ChildProcess.h"
#include "support/FileContents.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;
namespace stdfs = std::filesystem;

namespace {

constexpr int roundsPerBehavior = 100;
// The kill comes this long (at most) after the child reports that it is running.
constexpr int longestDelayMicroseconds = 6000;

// "orig-12.png" -> 12 with the rest "" ; "orig-12-min.png" -> 12 with the rest "-min".
std::optional<std::pair<int, std::string>> indexOf(const std::string &name)
{
    if (!name.starts_with("orig-") || !name.ends_with(".png"))
        return std::nullopt;
    const std::string middle = name.substr(5, name.size() - 9);
    std::size_t digits = 0;
    while (digits < middle.size() && std::isdigit(static_cast<unsigned char>(middle[digits])))
        ++digits;
    if (digits == 0)
        return std::nullopt;
    return std::pair {std::stoi(middle.substr(0, digits)), middle.substr(digits)};
}

std::string trashedPath(const std::string &info)
{
    std::istringstream lines(readText(info));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Path="))
            return line.substr(5); // our temporary paths need no percent-decoding
    }
    return {};
}

struct Report
{
    std::set<int> created; // originals that existed
    std::set<int> placed; // placements that returned
};

Report parse(const std::string &received)
{
    Report report;
    std::istringstream lines(received);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 2 && line[1] == ' ')
            (line[0] == 'c' ? report.created : report.placed).insert(std::stoi(line.substr(2)));
    }
    return report;
}

class Checker
{
public:
    Checker(const Sandbox &sandbox, const std::string &work, OutputBehavior behavior, const Bytes &original,
        const Bytes &result)
        : m_sandbox(sandbox)
        , m_work(work)
        , m_behavior(behavior)
        , m_original(original)
        , m_result(result)
    { }

    // Whether the kill caught a placement halfway (a temporary written, or an original in the
    // Trash before its result took the name).
    bool interrupted = false;

    void check(const Report &report)
    {
        checkVisibleFiles(m_work, false);
        checkVisibleFiles(m_work + "/velmed", true);

        // Everything in the Trash is an original with its record.
        std::map<std::string, std::string> trashed; // original path -> item in the Trash
        for (const std::string &name : namesIn(m_sandbox.trashFiles())) {
            const std::string item = m_sandbox.trashFiles() + "/" + name;
            ASSERT_TRUE(stdfs::exists(m_sandbox.infoFor(item))) << name << " has no .trashinfo";
            EXPECT_EQ(readBytes(item), m_original) << name;
            trashed[trashedPath(m_sandbox.infoFor(item))] = item;
        }

        for (const int i : report.created) {
            const std::string path = m_work + "/orig-" + std::to_string(i) + ".png";
            const bool inPlace = stdfs::exists(path) && readBytes(path) == m_original;
            const bool inTrash = trashed.contains(path);
            EXPECT_TRUE(inPlace || inTrash) << "original " << i << " is lost";
            if (report.placed.contains(i)) {
                EXPECT_EQ(readBytes(outputOf(i)), m_result) << "output " << i;
                if (m_behavior == OutputBehavior::replaceOriginal) {
                    EXPECT_TRUE(inTrash) << i;
                }
            }
            if (inTrash && !stdfs::exists(path))
                interrupted = true; // between the Trash and the final move
        }
        if (!temporariesIn(targetFolder()).empty())
            interrupted = true;
    }

private:
    std::string targetFolder() const
    {
        return m_behavior == OutputBehavior::subfolder ? m_work + "/velmed" : m_work;
    }

    std::string outputOf(int i) const
    {
        const std::string index = std::to_string(i);
        switch (m_behavior) {
        case OutputBehavior::replaceOriginal:
            return m_work + "/orig-" + index + ".png";
        case OutputBehavior::subfolder:
            return m_work + "/velmed/orig-" + index + ".png";
        case OutputBehavior::suffix:
            break;
        }
        return m_work + "/orig-" + index + "-min.png";
    }

    // Every file under a final name is a whole original or a whole result.
    void checkVisibleFiles(const std::string &folder, bool isOutputFolder)
    {
        for (const std::string &name : namesIn(folder)) {
            if (name.starts_with('.') || (!isOutputFolder && name == "velmed"))
                continue; // hidden temporaries may stay behind
            const auto index = indexOf(name);
            ASSERT_TRUE(index) << "unexpected file " << name;
            const Bytes bytes = readBytes(folder + "/" + name);
            const bool isOriginalName = !isOutputFolder && index->second.empty();
            const bool mayBeResult =
                isOutputFolder || !isOriginalName || m_behavior == OutputBehavior::replaceOriginal;
            if (isOriginalName && bytes == m_original)
                continue;
            ASSERT_TRUE(mayBeResult && bytes == m_result) << name << " is partial or foreign";
            EXPECT_TRUE(decodesAsPNG(bytes)) << name;
        }
    }

    const Sandbox &m_sandbox;
    const std::string m_work;
    const OutputBehavior m_behavior;
    const Bytes &m_original;
    const Bytes &m_result;
};

TEST(FileProcessorKillTest, KilledPlacementsNeverLoseAnOriginalOrLeaveAPartialFile)
{
    Sandbox sandbox;
    const Bytes result = noisyPNG(96, 96, 16, 7);
    const Bytes original(30'000, 0x44);
    const std::string resultPath = sandbox.root() + "/result.png";
    const std::string originalPath = sandbox.root() + "/original.bin";
    writeBytes(resultPath, result);
    writeBytes(originalPath, original);
    const std::string work = sandbox.root() + "/work";
    // The child's Trash is the sandbox's: the real one is never touched.
    const std::vector<std::string> environment = {"HOME=" + sandbox.root() + "/home",
        "XDG_DATA_HOME=" + sandbox.root() + "/data", "PATH=/usr/bin:/bin"};

    const unsigned seed = std::random_device {}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, longestDelayMicroseconds);
    int kills = 0, interrupted = 0;
    std::size_t placements = 0;

    for (const OutputBehavior behavior :
        {OutputBehavior::replaceOriginal, OutputBehavior::suffix, OutputBehavior::subfolder}) {
        for (int round = 0; round < roundsPerBehavior; ++round) {
            SCOPED_TRACE(std::string(behavior.rawValue()) + " round " + std::to_string(round));
            stdfs::remove_all(work);
            stdfs::remove_all(sandbox.root() + "/data/Trash");
            stdfs::create_directories(work);

            ChildProcess child(
                {VELMORA_KILL_WORKER, std::string(behavior.rawValue()), work, resultPath, originalPath},
                environment);
            ASSERT_TRUE(child.isStarted()) << std::strerror(errno);
            const bool started = child.readUntil("ready\n");
            if (started)
                ::usleep(static_cast<useconds_t>(delay(random)));
            child.kill(SIGKILL);
            const int status = child.finish();
            const std::string &received = child.output();
            ASSERT_TRUE(started) << "the worker did not start: " << received;
            ASSERT_TRUE(wasKilledBy(status, SIGKILL))
                << "the worker stopped by itself with status " << status << ": " << received;
            ++kills;

            const Report report = parse(received);
            placements += report.placed.size();
            Checker checker(sandbox, work, behavior, original, result);
            checker.check(report);
            interrupted += checker.interrupted ? 1 : 0;
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
                return; // one broken round says it all
        }
    }
    EXPECT_GE(kills, 300);
    EXPECT_GT(placements, 0u);
    std::cout << kills << " kills, " << placements << " placements finished, " << interrupted
              << " kills caught a placement halfway\n";
}

} // namespace
