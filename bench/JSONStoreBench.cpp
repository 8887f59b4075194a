// Saving a full activity list (50 records): encoding it; the whole atomic write (temporary file,
// fsync, rename, fsync of the folder) into a folder on the file system under test; and what a save
// costs the calling (GUI) thread now that the writing happens on the stores' own thread.
// VELMORA_BENCH_DIR names that folder's parent (default: the temporary directory), so the same
// binary measures tmpfs, the system disk or a USB stick.

#include "core/ActivityRecord.h"
#include "core/JSONStore.h"
#include "core/JSONCoding.h"
#include "core/StoreWriter.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace velmora;

namespace {

QList<ActivityRecord> fullActivityList()
{
    QList<ActivityRecord> records;
    for (int i = 0; i < 50; ++i) {
        const QString name =
            QStringLiteral("Screenshot 2025-03-01 at 09.%1.00.png").arg(i, 2, 10, QChar(u'0'));
        records.append(ActivityRecord {.fileName = name,
            .originalPath = "/home/ann/Desktop/" + name.toStdString(),
            .outputPath = "/home/ann/Desktop/" + name.toStdString(),
            .backupPath = "/home/ann/.local/share/Trash/files/" + name.toStdString(),
            .originalSize = 2'400'000 + i,
            .compressedSize = 610'000 + i,
            .behavior = OutputBehavior::replaceOriginal,
            .ruleID = QUuid::createUuid()});
    }
    return records;
}

class BenchFolder
{
public:
    BenchFolder()
    {
        const char *parent = std::getenv("VELMORA_BENCH_DIR");
        std::string pattern =
            (parent && *parent ? std::filesystem::path(parent) : std::filesystem::temp_directory_path())
            / "velmora-store-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~BenchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    QString path() const { return QString::fromStdString(m_path); }

private:
    std::string m_path;
};

void BM_EncodeActivity(benchmark::State &state)
{
    const QList<ActivityRecord> records = fullActivityList();
    for (auto _ : state) {
        QJsonDocument document(JSONCoding::Codec<QList<ActivityRecord>>::encode(records).toArray());
        benchmark::DoNotOptimize(document.toJson(QJsonDocument::Indented));
    }
}
BENCHMARK(BM_EncodeActivity)->Unit(benchmark::kMicrosecond);

void BM_SaveActivity(benchmark::State &state)
{
    const BenchFolder folder;
    JSONStore<QList<ActivityRecord>> store(QStringLiteral("activity.json"), folder.path());
    const QList<ActivityRecord> records = fullActivityList();
    for (auto _ : state) {
        if (!store.save(records))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveActivity)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a save costs the GUI thread: encoding and queuing; the writing happens on the stores' thread
// (waited for outside the timing, so every save is measured against an idle writer).
void BM_SaveActivityLater(benchmark::State &state)
{
    const BenchFolder folder;
    JSONStore<QList<ActivityRecord>> store(QStringLiteral("activity.json"), folder.path());
    const QList<ActivityRecord> records = fullActivityList();
    for (auto _ : state) {
        store.saveLater(records);
        state.PauseTiming();
        StoreWriter::shared().flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveActivityLater)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
