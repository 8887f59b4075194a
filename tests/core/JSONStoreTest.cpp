#include "core/JSONStore.h"
#include "core/ActivityRecord.h"
#include "core/AppConfig.h"
#include "core/AppDirectories.h"
#include "core/DataFiles.h"
#include "core/Stats.h"
#include "core/StoreWriter.h"
#include "support/FaultInjectingFileSystem.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <future>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace velmora;
using test::entries;
using test::readFile;
using test::writeFile;

namespace {

class JSONStoreTest : public ::testing::Test
{
protected:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QString dir() const { return m_dir.path(); }

    QTemporaryDir m_dir;
};

ActivityRecord record(qint64 msecs)
{
    return ActivityRecord{
        .date = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC),
        .fileName = QStringLiteral("a-min.png"),
        .originalPath = "/in/a.png",
        .outputPath = "/in/a-min.png",
        .backupPath = "/trash/a.png",
        .originalSize = 2000,
        .compressedSize = 1000,
        .behavior = OutputBehavior::replaceOriginal,
        .ruleID = QUuid::createUuid(),
    };
}

} // namespace

TEST(AppDirectories, DataDirectoryFromTheEnvironment)
{
    const struct
    {
        std::optional<QByteArray> dataDir, xdgDataHome;
        const char *expected;
    } cases[] = {
        {QByteArray("/srv/velmora data"), QByteArray("/xdg"), "/srv/velmora data"},
        {QByteArray("~/velmora"), std::nullopt, "~/velmora"}, // exactly as given, no "~" expansion
        {QByteArray(""), QByteArray("/xdg/"), "/xdg/Velmora"},
        {std::nullopt, QByteArray("/xdg"), "/xdg/Velmora"},
        {std::nullopt, std::nullopt, "/home/ann/.local/share/Velmora"},
        {QByteArray(""), QByteArray(""), "/home/ann/.local/share/Velmora"},
        {std::nullopt, QByteArray("relative/data"), "/home/ann/.local/share/Velmora"},
    };
    test::ScopedEnv home("HOME", QByteArray("/home/ann"));
    for (const auto &c : cases) {
        test::ScopedEnv dataDir("VELMORA_DATA_DIR", c.dataDir);
        test::ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(AppDirectories::dataDirectory(), c.expected) << c.dataDir.value_or("(unset)").constData();
    }
}

namespace {

// The mode bits of a path, or -1 when it cannot be examined.
int permissionsOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// The data folder is the user's alone (0700) and so is every store (0600), whatever the umask says:
// under umask 000 another local user could otherwise rewrite the rules. Only the folder the store
// makes is narrowed; folders above it and one that is there already keep their modes.
TEST_F(JSONStoreTest, FirstSaveCreatesTheMissingFoldersAndOnlyItsUserMayUseThem)
{
    const mode_t umaskBefore = ::umask(0);
    const QString data = dir() + QStringLiteral("/a/b/Velmora");
    test::ScopedEnv dataDir("VELMORA_DATA_DIR", data.toUtf8());
    JSONStore<Stats> store(QStringLiteral("stats.json"), AppDirectories::dataDirectory());
    EXPECT_EQ(store.path(), data + QStringLiteral("/stats.json"));
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_FALSE(QDir(data).exists());

    const Stats stats{.totalBytesSaved = 9007199254740993LL, .totalImages = 3};
    ASSERT_TRUE(store.save(stats));
    JSONStore<AppConfig> config(QStringLiteral("config.json"), data);
    ASSERT_TRUE(config.save(AppConfig{}));
    ASSERT_TRUE(store.save(stats)); // a file written over keeps the mode too
    const QString shared = dir() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    ASSERT_TRUE(JSONStore<Stats>(QStringLiteral("stats.json"), shared).save(stats));
    ::umask(umaskBefore);

    EXPECT_EQ(store.load(), stats);
    EXPECT_EQ(entries(data), (QStringList{"config.json", "stats.json"})); // no temporary file left
    EXPECT_EQ(permissionsOf(data), 0700);
    EXPECT_EQ(permissionsOf(store.path()), 0600);
    EXPECT_EQ(permissionsOf(config.path()), 0600);
    EXPECT_EQ(permissionsOf(dir() + QStringLiteral("/a/b")), 0777);
    EXPECT_EQ(permissionsOf(shared), 0755);
    EXPECT_EQ(permissionsOf(shared + QStringLiteral("/stats.json")), 0600);
}

TEST_F(JSONStoreTest, RoundTripDropsSubSecondPrecisionOnly)
{
    JSONStore<QList<ActivityRecord>> store(QStringLiteral("activity.json"), dir());
    const QList<ActivityRecord> saved{record(1740821400999), record(1740821401000)};
    ASSERT_TRUE(store.save(saved));
    QList<ActivityRecord> expected = saved;
    expected[0].date = QDateTime::fromSecsSinceEpoch(1740821400, Qt::UTC);
    EXPECT_EQ(store.load(), expected);
}

TEST_F(JSONStoreTest, WrongShapeOrBrokenFileLoadsAsNothing)
{
    const struct
    {
        const char *name, *content;
    } cases[] = {
        {"activity.json", "{}"}, // an object where the list is expected
        {"stats.json", "[]"},
        {"config.json", "[]"},
        {"stats.json", R"({"totalBytesSaved": 1})"},
        {"config.json", ""},
        {"config.json", "{\"rules\": ["}, // cut short
        {"config.json", "not json"},
    };
    for (const auto &c : cases) {
        writeFile(file(c.name), c.content);
        const QString name = QString::fromLatin1(c.name);
        if (name == u"activity.json")
            EXPECT_EQ(JSONStore<QList<ActivityRecord>>(name, dir()).load(), std::nullopt) << c.content;
        else if (name == u"stats.json")
            EXPECT_EQ(JSONStore<Stats>(name, dir()).load(), std::nullopt) << c.content;
        else
            EXPECT_EQ(JSONStore<AppConfig>(name, dir()).load(), std::nullopt) << c.content;
    }
}

// One wrong-typed field must not cost the user every folder rule they made: the file that failed to
// load is moved aside before the first save replaces it.
TEST_F(JSONStoreTest, AFileThatFailedToLoadIsKeptAsideBeforeTheFirstSave)
{
    const QByteArray bad = R"({"rules": [{"path": "/home/ann/Desktop", "isEnabled": "yes"}]})";
    const QByteArray older = "an older unreadable copy";
    writeFile(file("config.json"), bad);
    writeFile(file("config.json.unreadable"), older);

    JSONStore<AppConfig> store(QStringLiteral("config.json"), dir());
    ASSERT_EQ(store.load(), std::nullopt);
    const AppConfig fresh;
    ASSERT_TRUE(store.save(fresh));
    EXPECT_EQ(readFile(file("config.json.unreadable")), older);
    EXPECT_EQ(readFile(file("config.json.unreadable 2")), bad);
    EXPECT_EQ(store.load(), fresh);

    // Only once: later saves replace the good file as usual.
    ASSERT_TRUE(store.save(AppConfig{.isPaused = true}));
    EXPECT_EQ(
        entries(dir()), (QStringList{"config.json", "config.json.unreadable", "config.json.unreadable 2"}));

    // The same for the other stores; a list with one bad record is a bad file.
    QJsonObject damaged = record(0).toJSON().toObject();
    damaged.remove(QStringLiteral("outputPath"));
    const QByteArray badActivity = QJsonDocument(QJsonArray{record(0).toJSON(), damaged}).toJson();
    writeFile(file("activity.json"), badActivity);
    JSONStore<QList<ActivityRecord>> activity(QStringLiteral("activity.json"), dir());
    ASSERT_EQ(activity.load(), std::nullopt);
    ASSERT_TRUE(activity.save({}));
    EXPECT_EQ(readFile(file("activity.json.unreadable")), badActivity);
    EXPECT_EQ(readFile(file("activity.json")), "[\n]\n");
}

TEST_F(JSONStoreTest, OnlyTheFileThatFailedIsMovedAside)
{
    // A missing file is not a bad one.
    JSONStore<Stats> missing(QStringLiteral("stats.json"), dir());
    ASSERT_EQ(missing.load(), std::nullopt);
    ASSERT_TRUE(missing.save(Stats{}));
    EXPECT_EQ(entries(dir()), QStringList{"stats.json"});

    // A bad file that was replaced after the failed load (say, repaired by hand) is the user's new file
    // and is overwritten as usual, not moved aside.
    writeFile(file("stats.json"), "{");
    ASSERT_EQ(missing.load(), std::nullopt);
    writeFile(file("repaired"), R"({"totalBytesSaved": 5, "totalImages": 1})");
    ASSERT_TRUE(QFile::remove(file("stats.json")));
    ASSERT_TRUE(QFile::rename(file("repaired"), file("stats.json")));
    ASSERT_TRUE(missing.save(Stats{.totalBytesSaved = 6, .totalImages = 2}));
    EXPECT_EQ(entries(dir()), QStringList{"stats.json"});

    // A directory in the file's place cannot be loaded; saving moves it aside rather than failing forever.
    const QString config = file("config.json");
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/inside")));
    JSONStore<AppConfig> store(QStringLiteral("config.json"), dir());
    ASSERT_EQ(store.load(), std::nullopt);
    ASSERT_TRUE(store.save(AppConfig{}));
    EXPECT_TRUE(QDir(config + QStringLiteral(".unreadable/inside")).exists());
}

TEST_F(JSONStoreTest, AFailedSaveLeavesThePreviousFileIntact)
{
    JSONStore<Stats> store(QStringLiteral("stats.json"), dir());
    ASSERT_TRUE(store.save(Stats{.totalBytesSaved = 1, .totalImages = 1}));
    const std::optional<QByteArray> before = readFile(store.path());

    // The write itself fails (file size limit; works as root too).
    {
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit tiny = saved;
        tiny.rlim_cur = 8;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        const bool ok = store.save(Stats{.totalBytesSaved = 2, .totalImages = 2});
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(readFile(store.path()), before);
    EXPECT_EQ(entries(dir()), QStringList{"stats.json"});

    // The folder cannot be created: a file is in the way.
    writeFile(file("blocker"), "x");
    JSONStore<Stats> blocked(QStringLiteral("stats.json"), file("blocker") + QStringLiteral("/Velmora"));
    EXPECT_FALSE(blocked.save(Stats{}));
    EXPECT_EQ(readFile(file("blocker")), "x");

    // A value that cannot be written (a date out of range) writes nothing.
    JSONStore<QList<ActivityRecord>> activity(QStringLiteral("activity.json"), dir());
    ASSERT_TRUE(activity.save({record(0)}));
    const std::optional<QByteArray> activityBefore = readFile(activity.path());
    ActivityRecord unwritable = record(0);
    unwritable.date = QDateTime();
    EXPECT_FALSE(activity.save({record(0), unwritable}));
    EXPECT_EQ(readFile(activity.path()), activityBefore);
}

// saveLater() returns while the disk is still busy with an earlier save; saves queued meanwhile
// collapse into the newest one, and what a later load() or save() sees is the newest value.
TEST_F(JSONStoreTest, SavingLaterNeverWaitsForTheDiskAndTheLastValueWins)
{
    using Operation = fs::FaultInjectingFileSystem::Operation;
    std::promise<void> diskAnswers;
    const std::shared_future<void> answered = diskAnswers.get_future().share();
    fs::FaultInjectingFileSystem slowDisk;
    slowDisk.failWhen(
        [answered](const fs::FaultInjectingFileSystem::Call &call) {
            if (call.operation == Operation::writeFileAtomically)
                answered.wait(); // a write takes as long as the test wants
            return false;
        },
        EIO);
    JSONStore<Stats> store(QStringLiteral("stats.json"), dir(), slowDisk);

    QList<QFuture<fs::Status>> saves;
    for (qint64 n = 1; n <= 50; ++n)
        saves.append(store.saveLater(Stats {.totalBytesSaved = n * 100, .totalImages = n}));
    EXPECT_FALSE(QFile::exists(store.path())); // the first write is still waiting for the disk
    EXPECT_FALSE(saves.last().isFinished());
    diskAnswers.set_value();
    EXPECT_EQ(store.load(), (Stats {.totalBytesSaved = 5000, .totalImages = 50}));
    // Every caller hears how the write that carried its value (or a newer one) went.
    for (const QFuture<fs::Status> &saved : saves) {
        ASSERT_TRUE(saved.isFinished());
        EXPECT_TRUE(saved.result().has_value());
    }

    std::size_t writes = 0;
    for (const auto &call : slowDisk.calls())
        writes += call.operation == Operation::writeFileAtomically ? 1 : 0;
    EXPECT_LE(writes, 2u); // the one under way when the others came, then the newest

    // A plain save() comes after what was queued before it.
    store.saveLater(Stats {.totalBytesSaved = 1, .totalImages = 1});
    ASSERT_TRUE(store.save(Stats {.totalBytesSaved = 2, .totalImages = 2}));
    StoreWriter::shared().flush();
    EXPECT_EQ(store.load(), (Stats {.totalBytesSaved = 2, .totalImages = 2}));
    EXPECT_EQ(entries(dir()), QStringList {"stats.json"});

    // A failure reaches every caller with its reason; the file stays as it was.
    slowDisk.failAlways(Operation::writeFileAtomically, ENOSPC);
    const QFuture<fs::Status> first = store.saveLater(Stats {.totalBytesSaved = 3, .totalImages = 3});
    const QFuture<fs::Status> second = store.saveLater(Stats {.totalBytesSaved = 4, .totalImages = 4});
    StoreWriter::shared().flush();
    for (const QFuture<fs::Status> &saved : {first, second}) {
        ASSERT_TRUE(saved.isFinished());
        ASSERT_FALSE(saved.result().has_value());
        EXPECT_EQ(saved.result().error(), std::errc::no_space_on_device);
    }
    EXPECT_EQ(store.load(), (Stats {.totalBytesSaved = 2, .totalImages = 2}));
}
