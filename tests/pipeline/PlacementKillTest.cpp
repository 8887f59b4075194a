// Kill at every step: a child process places one result with the processor's journal and is
// killed at its first call that changes a file system, then at its second, and so on until the
// placement runs to the end; after each kill, another process recovers (and a third recovers
// again, which must change nothing). Every step is also cut short inside the recovery itself.
// Whatever the moment, the folder holds the original or the result, the Trash holds the original
// only while the result is in place, a result in place has its record (and the journal its
// entry, until the record is stored), and no temporary file or orphan .trashinfo is left.
#include "pipeline/FileProcessorTestSupport.h"
#include "pipeline/ProcessedMarker.h"

#include "core/OutputBehavior.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>

using namespace velmora;
using namespace velmora::test;
namespace stdfs = std::filesystem;

namespace {

struct Recovered
{
    std::string id, output, backup; // backup "-" when there is none
};

struct ChildRun
{
    int status = 0;
    long calls = -1;
    std::string outcome; // "compressed <id>", "skipped", "failed" or "" when killed first
    std::vector<Recovered> records;
};

ChildRun parse(ChildProcess &child)
{
    ChildRun run;
    run.status = child.finish();
    std::istringstream lines(child.output());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "calls") {
            words >> run.calls;
        } else if (word == "record") {
            Recovered record;
            words >> record.id >> record.output >> record.backup;
            run.records.push_back(record);
        } else {
            run.outcome = line;
        }
    }
    return run;
}

// One original x.png in a fresh folder, a Trash and a journal of its own.
class Scene
{
public:
    Scene(OutputBehavior behavior, const Bytes &original, const std::string &resultFile)
        : m_behavior(behavior)
        , m_resultFile(resultFile)
    {
        stdfs::create_directories(work());
        writeBytes(originalPath(), original);
    }

    ChildRun place(long killAt) const
    {
        ChildProcess child({VELMORA_PLACEMENT_KILL_WORKER, "place", std::string(m_behavior.rawValue()),
                               originalPath(), journal(), m_resultFile, std::to_string(killAt)},
            environment());
        return parse(child);
    }

    ChildRun recover(long killAt) const
    {
        ChildProcess child(
            {VELMORA_PLACEMENT_KILL_WORKER, "recover", journal(), std::to_string(killAt)}, environment());
        return parse(child);
    }

    std::string work() const { return m_root / "work"; }
    std::string originalPath() const { return work() + "/x.png"; }
    std::string journal() const { return m_root / "data/Velmora/placements"; }
    std::string trash() const { return m_root / "data/Trash"; }

private:
    std::vector<std::string> environment() const
    {
        // The child's Trash is the scene's: the real one is never touched.
        return {"HOME=" + m_root.path(), "XDG_DATA_HOME=" + (m_root / "data"), "PATH=/usr/bin:/bin",
            std::string("LD_PRELOAD=") + VELMORA_KILL_AT_CALL, "ASAN_OPTIONS=verify_asan_link_order=0"};
    }

    const OutputBehavior m_behavior;
    const std::string m_resultFile;
    TemporaryFolder m_root;
};

std::set<std::string> journalIDs(const Scene &scene)
{
    std::set<std::string> ids;
    for (const std::string &name : namesIn(scene.journal()))
        ids.insert(name.substr(0, name.find('.')));
    return ids;
}

// The state a recovery must leave, whatever moment the placement was killed at.
void expectSettled(const Scene &scene, OutputBehavior behavior, const std::vector<Recovered> &records,
    const Bytes &original, const Bytes &result)
{
    const std::string work = scene.work();
    EXPECT_EQ(temporariesIn(work), std::vector<std::string> {});
    EXPECT_EQ(temporariesIn(work + "/velmed"), std::vector<std::string> {});

    // The Trash: every record with its item, every item with its record, each an original.
    std::vector<std::string> items = namesIn(scene.trash() + "/files");
    std::vector<std::string> infos = namesIn(scene.trash() + "/info");
    for (std::string &info : infos)
        info = info.substr(0, info.size() - std::string_view(".trashinfo").size());
    EXPECT_EQ(items, infos) << "an orphan .trashinfo or an unlisted item";
    for (const std::string &item : items) {
        EXPECT_EQ(readBytes(scene.trash() + "/files/" + item), original) << item;
    }

    std::set<std::string> recordIDs;
    for (const Recovered &record : records)
        recordIDs.insert(record.id);
    EXPECT_EQ(journalIDs(scene), recordIDs) << "an entry stays exactly until its record is stored";
    ASSERT_LE(records.size(), 1u);
    const bool isPlaced = records.size() == 1;

    switch (behavior) {
    case OutputBehavior::replaceOriginal:
        EXPECT_EQ(namesIn(work), std::vector<std::string> {"x.png"});
        if (!isPlaced) {
            EXPECT_EQ(readBytes(scene.originalPath()), original) << "the original is back";
            EXPECT_EQ(items, std::vector<std::string> {});
            return;
        }
        EXPECT_EQ(readBytes(scene.originalPath()), result);
        EXPECT_TRUE(ProcessedMarker::isMarked(scene.originalPath()));
        EXPECT_EQ(records[0].output, scene.originalPath());
        ASSERT_EQ(items.size(), 1u) << "the original is in the Trash";
        EXPECT_EQ(records[0].backup, scene.trash() + "/files/" + items[0]);
        return;
    case OutputBehavior::suffix:
    case OutputBehavior::subfolder: {
        EXPECT_EQ(readBytes(scene.originalPath()), original);
        EXPECT_EQ(items, std::vector<std::string> {});
        const std::string output =
            behavior == OutputBehavior::suffix ? work + "/x-min.png" : work + "/velmed/x.png";
        EXPECT_EQ(stdfs::exists(output), isPlaced);
        if (isPlaced) {
            EXPECT_EQ(readBytes(output), result);
            EXPECT_EQ(records[0].output, output);
            EXPECT_EQ(records[0].backup, "-");
            EXPECT_TRUE(ProcessedMarker::isMarked(scene.originalPath())) << "the original is done with";
        }
        return;
    }
    }
}

class PlacementKillTest : public ::testing::Test
{
protected:
    void SetUp() override { writeBytes(resultFile, result); }

    // Kills the placement at call `n`, then recovers; checks the result and that recovering again
    // changes nothing. Answers the recovery's number of calls.
    long killAndRecover(OutputBehavior behavior, long n, long placementCalls, long recoveryKill = 0)
    {
        Scene scene(behavior, original, resultFile);
        const ChildRun placed = scene.place(n);
        if (n <= placementCalls) {
            EXPECT_TRUE(wasKilledBy(placed.status, SIGKILL)) << "status " << placed.status;
        } else {
            EXPECT_TRUE(endedWell(placed.status));
            EXPECT_TRUE(placed.outcome.starts_with("compressed ")) << placed.outcome;
        }
        if (recoveryKill > 0) {
            EXPECT_TRUE(wasKilledBy(scene.recover(recoveryKill).status, SIGKILL));
        }

        const ChildRun recovered = scene.recover(0);
        EXPECT_TRUE(endedWell(recovered.status));
        expectSettled(scene, behavior, recovered.records, original, result);
        if (placed.outcome.starts_with("compressed ")) {
            EXPECT_EQ(recovered.records.size(), 1u) << "the placement ran to its end";
            if (!recovered.records.empty()) {
                EXPECT_EQ("compressed " + recovered.records[0].id, placed.outcome);
            }
        }

        const ChildRun again = scene.recover(0);
        EXPECT_TRUE(endedWell(again.status));
        EXPECT_EQ(again.records.size(), recovered.records.size()) << "a second recovery changes nothing";
        expectSettled(scene, behavior, again.records, original, result);
        return recovered.calls;
    }

    TemporaryFolder files;
    const std::string resultFile = files / "result.png";
    const Bytes original = imageLike(30'000, 0x44);
    const Bytes result = noisyPNG(48, 48, 16, 7);
};

} // namespace

TEST_F(PlacementKillTest, AKillAtEveryStepOfAPlacementOrItsRecoveryEndsInAWholeState)
{
    for (const OutputBehavior behavior :
        {OutputBehavior::replaceOriginal, OutputBehavior::suffix, OutputBehavior::subfolder}) {
        const ChildRun full = Scene(behavior, original, resultFile).place(0);
        ASSERT_TRUE(endedWell(full.status)) << full.status;
        ASSERT_TRUE(full.outcome.starts_with("compressed ")) << full.outcome;
        ASSERT_GT(full.calls, 5) << "the preloaded library counts nothing";

        for (long n = 1; n <= full.calls + 1; ++n) {
            SCOPED_TRACE(std::string(behavior.rawValue()) + ": killed at call " + std::to_string(n) + " of "
                + std::to_string(full.calls));
            const long recoveryCalls = killAndRecover(behavior, n, full.calls);
            for (long m = 1; m <= recoveryCalls; ++m) {
                SCOPED_TRACE("and the recovery at its call " + std::to_string(m));
                killAndRecover(behavior, n, full.calls, m);
            }
            if (HasFailure())
                return; // one broken moment says it all
        }
    }
}
