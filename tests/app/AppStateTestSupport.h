#pragma once

#include "app/AppState.h"
#include "core/ActivityRecord.h"
#include "core/FolderRule.h"
#include "core/ProcessingOutcome.h"
#include "core/StoreWriter.h"
#include "pipeline/FileProcessorTestSupport.h"
#include "support/FileContents.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporaryFolder.h"

#include <QFile>
#include <QFuture>
#include <QJsonDocument>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace velmora::test {

using namespace std::chrono_literals;

// Timings that let a file written in one go reach the processor about 150 ms after it appeared.
inline constexpr Timing fastTiming {.debounce = 120ms, .stabilityInterval = 20ms, .stabilityTimeout = 3s};

// Every application state in these tests lives in a temporary folder: its data directory, the
// Trash (XDG_DATA_HOME) and the home folder, so nothing of the real user's is read or touched.
class AppStateTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    std::unique_ptr<AppState> makeState(AppState::Options options = {})
    {
        options.dataDirectory = dataDirectory();
        if (options.timing == AppState::pipelineTiming)
            options.timing = fastTiming;
        return std::make_unique<AppState>(std::move(options));
    }

    QString dataDirectory() const { return QString::fromStdString(m_root / "data"); }
    // The stores write on their own thread: every look into the data folder comes after the saves
    // made so far are on disk.
    std::string dataFile(const char *name) const
    {
        StoreWriter::shared().flush();
        return m_root / ("data/" + std::string(name));
    }
    bool hasDataFile(const char *name) const { return std::filesystem::exists(dataFile(name)); }
    // The parsed content of a store's file; an empty document when there is none.
    QJsonDocument storedJSON(const char *name) const
    {
        QFile file(QString::fromStdString(dataFile(name)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll());
    }
    // The inode of a store's file: every save writes a new file and renames it into place.
    ino_t inodeOf(const char *name) const
    {
        struct stat status
        {
        };
        return ::stat(dataFile(name).c_str(), &status) == 0 ? status.st_ino : 0;
    }

    // A folder under the test's root, created.
    std::string folder(const std::string &name) const
    {
        const std::string path = m_root / name;
        std::filesystem::create_directories(path);
        return path;
    }

    TemporaryFolder m_root;
    ScopedEnvironmentVariable m_dataDirectoryVariable {"VELMORA_DATA_DIR", m_root / "data"};
    ScopedEnvironmentVariable m_dataHome {"XDG_DATA_HOME", m_root / "share"};
    ScopedEnvironmentVariable m_configHome {"XDG_CONFIG_HOME", m_root / "config"};
    ScopedEnvironmentVariable m_home {"HOME", m_root / "home"};
};

// Runs the event loop until the future has finished; false after `timeout`.
template<typename T>
bool waitFor(const QFuture<T> &future, std::chrono::milliseconds timeout = 10s)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, static_cast<int>(timeout.count()));
}

template<typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = 10s)
{
    return QTest::qWaitFor(predicate, static_cast<int>(timeout.count()));
}

// A PNG of noise from 16 colours, stored without compression: any encoder makes it much smaller.
inline void writeCompressiblePNG(const std::string &path, unsigned seed = 1)
{
    writeBytes(path, noisyPNG(64, 64, 16, seed));
}

inline QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The files as a drop or the open panel hands them over.
inline QList<QUrl> fileURLs(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

inline ActivityRecord recordOf(qint64 originalSize, qint64 compressedSize, const QString &name = "shot.png")
{
    return ActivityRecord {.fileName = name,
        .originalPath = "/nowhere/" + name.toStdString(),
        .outputPath = "/nowhere/" + name.toStdString(),
        .originalSize = originalSize,
        .compressedSize = compressedSize};
}

inline ProcessingOutcome compressedOutcome(ActivityRecord record, FolderRule rule = {})
{
    return ProcessingOutcome::Compressed {std::move(record), std::move(rule)};
}

inline ProcessingOutcome failedOutcome(const QString &message)
{
    return ProcessingOutcome::Failed {"/nowhere/x.png", message};
}

} // namespace velmora::test
