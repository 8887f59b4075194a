// Stores that cannot be saved: the notice says so at once with the reason, the values stay in
// memory and reach the disk by themselves once it takes them again, and while the activity list
// cannot be saved no original is replaced (results beside the originals go on). With the real
// pipeline, processor and stores on a data folder that refuses writes in three real ways.
#include "app/AppState.h"

#include "app/AppStateTestSupport.h"
#include "pipeline/ProcessedMarker.h"
#include "support/FaultInjectingFileSystem.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;
namespace stdfs = std::filesystem;

namespace {

using Operation = fs::FaultInjectingFileSystem::Operation;

const QString kActivityWarning =
    "Velmora can't save its activity list (%1). Until it can, originals are not replaced.";

// The ways a data folder refuses to take the stores: each breaks it and mends it again.
enum class Refusal {
    fullDisk, // a 256 KB tmpfs filled to the last block (needs the right to mount)
    readOnly, // a folder without write permission (not for root, who may write anyway)
    faultySeam, // the file system layer fails the writes with ENOSPC (works anywhere)
};

class AppStateSavingTest : public AppStateTest, public ::testing::WithParamInterface<Refusal>
{
protected:
    void TearDown() override
    {
        if (m_isMounted)
            ::umount2(dataDirectory().toLocal8Bit().constData(), MNT_DETACH);
        ::chmod(dataDirectory().toLocal8Bit().constData(), 0700);
        AppStateTest::TearDown();
    }

    // Prepares the data folder; false (with the reason) where this refusal cannot be made here.
    bool prepare(std::string &whyNot)
    {
        const std::string data = folder("data");
        switch (GetParam()) {
        case Refusal::fullDisk:
            if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
                whyNot = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
                return false;
            }
            m_isMounted = true;
            return true;
        case Refusal::readOnly:
            if (::geteuid() == 0) {
                whyNot = "root writes into read-only folders";
                return false;
            }
            return true;
        case Refusal::faultySeam:
            return true;
        }
        return false;
    }

    void refuse()
    {
        const std::string data = dataDirectory().toStdString();
        switch (GetParam()) {
        case Refusal::fullDisk: {
            // Every free block taken: one more byte fails with ENOSPC.
            const int fd = ::open((data + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            const std::vector<char> block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0) { }
            while (::write(fd, block.data(), 1) > 0) { }
            ::close(fd);
            break;
        }
        case Refusal::readOnly:
            ASSERT_EQ(::chmod(data.c_str(), 0500), 0);
            break;
        case Refusal::faultySeam:
            m_fileSystem.failWhen(
                [](const fs::FaultInjectingFileSystem::Call &call) {
                    return call.operation == Operation::writeFileAtomically
                        && !call.path.ends_with("/config.json");
                },
                ENOSPC);
            break;
        }
    }

    void mend()
    {
        const std::string data = dataDirectory().toStdString();
        switch (GetParam()) {
        case Refusal::fullDisk:
            stdfs::remove(data + "/filler");
            break;
        case Refusal::readOnly:
            ::chmod(data.c_str(), 0700);
            break;
        case Refusal::faultySeam:
            m_fileSystem.clearFaults();
            break;
        }
    }

    QString reason() const
    {
        return QString::fromStdString(std::make_error_code(
            GetParam() == Refusal::readOnly ? std::errc::permission_denied : std::errc::no_space_on_device)
                                          .message());
    }

    fs::FaultInjectingFileSystem m_fileSystem;
    bool m_isMounted = false;
};

TEST_P(AppStateSavingTest, NothingIsReplacedWhileItsRecordCouldNotBeKept)
{
    std::string whyNot;
    if (!prepare(whyNot))
        GTEST_SKIP() << whyNot;
    const std::string replaced = folder("Replaced");
    const std::string beside = folder("Beside");
    auto state = makeState({.fileSystem = &m_fileSystem, .storeRetryInterval = 100ms});
    state->addRule(FolderRule {
        .path = qs(replaced), .minimumFileSizeKB = 0, .outputBehavior = OutputBehavior::replaceOriginal});
    state->addRule(FolderRule {.path = qs(beside), .minimumFileSizeKB = 0});
    FolderRule quickDrop = state->config().quickDrop;
    quickDrop.outputBehavior = OutputBehavior::replaceOriginal;
    state->updateQuickDrop(quickDrop);
    state->start();
    ASSERT_TRUE(waitFor(state->applyRules()));
    ASSERT_TRUE(hasDataFile("config.json"));
    refuse();
    const Notice warning = Notice::warning(kActivityWarning.arg(reason()));

    // A result beside its original is placed and listed; its record cannot be saved, which the
    // notice says at once.
    writeCompressiblePNG(beside + "/a.png", 1);
    ASSERT_TRUE(waitUntil([&] { return state->activity().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return state->notice() == warning; }))
        << (state->notice() ? state->notice()->text.toStdString() : "no notice");
    EXPECT_TRUE(stdfs::exists(beside + "/a-min.png"));
    EXPECT_TRUE(storedJSON("activity.json").array().isEmpty());

    // An original that would go to the Trash stays, unmarked; the file after it is still handled.
    writeCompressiblePNG(replaced + "/b.png", 2);
    const std::vector<std::uint8_t> original = readBytes(replaced + "/b.png");
    QTest::qWait(300); // b.png has its turn first
    writeCompressiblePNG(beside + "/c.png", 3);
    ASSERT_TRUE(waitUntil([&] { return state->activity().size() == 2; }));
    EXPECT_EQ(readBytes(replaced + "/b.png"), original);
    EXPECT_FALSE(ProcessedMarker::isMarked(replaced + "/b.png"));
    EXPECT_FALSE(stdfs::exists(m_root / "share/Trash/files/b.png"));

    // The same for Quick Drop: the file counts as failed, and the store's warning stands before
    // the summary. Dismissed, it comes back with the next result that cannot be saved.
    const std::string dropped = folder("drop") + "/d.png";
    writeCompressiblePNG(dropped, 4);
    const std::vector<std::uint8_t> droppedOriginal = readBytes(dropped);
    ASSERT_TRUE(waitFor(state->compressDropped(fileURLs({qs(dropped)}))));
    EXPECT_EQ(readBytes(dropped), droppedOriginal);
    EXPECT_EQ(state->notice(), warning);
    state->dismissNotice();
    EXPECT_FALSE(state->notice());
    writeCompressiblePNG(beside + "/e.png", 5);
    ASSERT_TRUE(waitUntil([&] { return state->activity().size() == 3; }));
    EXPECT_EQ(state->notice(), warning);

    // Once the disk takes the stores again, everything in memory reaches it without a new change,
    // the warning goes, and the original left alone is compressed and replaced after all.
    mend();
    ASSERT_TRUE(waitUntil([&] { return !state->notice(); }, 5s)) << state->notice()->text.toStdString();
    ASSERT_TRUE(waitUntil([&] { return state->activity().size() == 4; }));
    EXPECT_EQ(state->activity().first().originalPath, replaced + "/b.png");
    EXPECT_NE(readBytes(replaced + "/b.png"), original);
    EXPECT_EQ(readBytes(m_root / "share/Trash/files/b.png"), original);
    ASSERT_TRUE(waitUntil([&] { return storedJSON("activity.json").array().size() == 4; }));
    EXPECT_EQ(storedJSON("stats.json")["totalImages"].toInteger(), 4);
    EXPECT_EQ(state->stats().totalImages, 4);
}

const char *nameOf(Refusal refusal)
{
    switch (refusal) {
    case Refusal::fullDisk:
        return "FullDisk";
    case Refusal::readOnly:
        return "ReadOnlyFolder";
    case Refusal::faultySeam:
        return "FailingWrites";
    }
    return "";
}

void PrintTo(Refusal refusal, std::ostream *out)
{
    *out << nameOf(refusal);
}

INSTANTIATE_TEST_SUITE_P(Refusals, AppStateSavingTest,
    ::testing::Values(Refusal::fullDisk, Refusal::readOnly, Refusal::faultySeam),
    [](const ::testing::TestParamInfo<Refusal> &info) { return nameOf(info.param); });

// Each store says so in its own words; the activity list, which decides about replacing, comes
// first. A store saved again goes quiet by itself.
TEST_F(AppStateTest, EachStoreThatCannotBeSavedSaysWhy)
{
    const struct
    {
        const char *failing; // the stores whose writes fail
        QString text;
    } cases[] = {
        {"config.json", "Velmora can't save its settings (Input/output error). It keeps trying."},
        {"stats.json", "Velmora can't save its statistics (Input/output error). It keeps trying."},
        {"config.json stats.json activity.json", kActivityWarning.arg("Input/output error")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        stdfs::remove_all(m_root / "data");
        fs::FaultInjectingFileSystem fileSystem;
        const std::string failing = c.failing;
        fileSystem.failWhen(
            [&](const fs::FaultInjectingFileSystem::Call &call) {
                return call.operation == Operation::writeFileAtomically
                    && failing.find(stdfs::path(call.path).filename().string()) != std::string::npos;
            },
            EIO);
        auto state = makeState({.fileSystem = &fileSystem, .storeRetryInterval = 100ms});
        QSignalSpy noticeChanged(state.get(), &AppState::noticeChanged);
        state->addRule(FolderRule {.path = "/somewhere"});
        state->ledger().record(compressedOutcome(recordOf(1000, 400)));
        ASSERT_TRUE(waitUntil([&] { return state->notice() == Notice::warning(c.text); }))
            << (state->notice() ? state->notice()->text.toStdString() : "no notice");
        const qsizetype changes = noticeChanged.count();
        QTest::qWait(300); // retried meanwhile, failing the same way: no new notice
        EXPECT_EQ(noticeChanged.count(), changes);

        fileSystem.clearFaults();
        ASSERT_TRUE(waitUntil([&] { return !state->notice(); }, 5s));
        EXPECT_EQ(storedJSON("config.json")["rules"].toArray().size(), 1);
        EXPECT_EQ(storedJSON("stats.json")["totalImages"].toInteger(), 1);
        EXPECT_EQ(storedJSON("activity.json").array().size(), 1);
    }
}

} // namespace
