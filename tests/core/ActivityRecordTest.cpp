/*
 * Checks the arithmetic and JSON form of activity records, the JSON form of the running totals,
 * and the small value types that describe how processing an image or restoring it ended. The JSON
 * tests start from sampleRecord() or a literal value, encode it and compare the decoded result as
 * a whole, so a field lost on the way shows up as inequality. Where 64-bit numbers or raw path
 * bytes must survive, the value also passes through JSON text. Decoding is strict: a missing
 * required key or a wrong type gives nullopt instead of a default.
 */
#include "core/ActivityRecord.h"
#include "core/JSONCoding.h"
#include "core/ProcessingOutcome.h"
#include "core/RestoreError.h"
#include "core/SkipReason.h"
#include "core/Stats.h"
#include "platform/fs/PathNames.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

using namespace velmora;

namespace {

// The original size is 2^53 + 1, which a double cannot hold: it would come back ending in 992
// instead of 993. The compressed size is 2^62. backupPath and ruleID stay unset, so tests can add
// them where they matter.
ActivityRecord sampleRecord()
{
    return ActivityRecord{
        .id = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555")),
        .date = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC),
        .fileName = QStringLiteral("Shot-min.png"),
        .originalPath = "/home/ann/Desktop/Shot.png",
        .outputPath = "/home/ann/Desktop/Shot-min.png",
        .originalSize = 9007199254740993LL,
        .compressedSize = 4611686018427387904LL,
        .behavior = OutputBehavior::suffix,
    };
}

// Text that is no JSON array gives an empty array here, which decodes to an empty list and not to
// nullopt. A slip in a literal therefore fails the expectation instead of passing unnoticed.
QJsonValue parse(const char *json) { return QJsonDocument::fromJson(json).array(); }

} // namespace

TEST(ActivityRecord, SavedBytesAndPercentSaved)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // Savings are original minus compressed, kept between 0 and the largest qint64, and the
    // percentage is relative to the original. Going from 3 to 1 saves 2, or 66.67 percent, shown
    // as 67. For max and -1 the true difference is one past the range, so it stops at max.
    const struct
    {
        qint64 original, compressed, saved;
        int percent;
    } cases[] = {
        {1000, 1200, 0, 0},  // grew: nothing saved
        {0, 0, 0, 0},        // no division by zero
        {-5, -10, 5, 0},     // nonsense sizes from a damaged file: no percentage of nothing
        {200, 199, 1, 1},    // 0.5 rounds up
        {1000, 555, 445, 45}, // 44.5 rounds up
        {3, 1, 2, 67},
        {100, 0, 100, 100},
        {max, -1, max, 100}, // the difference would overflow
    };
    for (const auto &c : cases) {
        const ActivityRecord r{.originalSize = c.original, .compressedSize = c.compressed};
        EXPECT_EQ(r.savedBytes(), c.saved) << c.original << " " << c.compressed;
        EXPECT_EQ(r.percentSaved(), c.percent) << c.original << " " << c.compressed;
    }
    EXPECT_EQ(sampleRecord().outputURL().toString(), "file:///home/ann/Desktop/Shot-min.png");
}

TEST(ActivityRecordJSON, OptionalKeysAreWrittenOnlyWhenPresent)
{
    const ActivityRecord bare = sampleRecord();
    const QJsonObject written = bare.toJSON().toObject();
    // An unset optional is left out entirely, not written as null.
    EXPECT_FALSE(written.contains("backupPath"));
    EXPECT_FALSE(written.contains("ruleID"));
    EXPECT_EQ(written.value("date").toString(), "2025-03-01T09:30:00Z");
    EXPECT_EQ(written.value("id").toString(), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(ActivityRecord::fromJSON(written), bare);

    ActivityRecord full = bare;
    full.behavior = OutputBehavior::replaceOriginal;
    full.backupPath = "/home/ann/.local/share/Trash/files/Shot.png";
    full.ruleID = QUuid::createUuid();
    const QJsonObject fullJSON = full.toJSON().toObject();
    // The eight fields of sampleRecord() plus backupPath and ruleID. Paths that are valid UTF-8
    // add no extra byte keys, which would raise this number.
    EXPECT_EQ(fullJSON.size(), 10);
    EXPECT_EQ(fullJSON.value("ruleID").toString(), JSONCoding::uuidString(*full.ruleID));
    // Through text, so the 64-bit sizes go through the parser and writer too.
    const QByteArray text = QJsonDocument(fullJSON).toJson();
    // Finding the exact digits shows that the size was written as an integer; by way of a double
    // the last digit would be 2.
    EXPECT_TRUE(text.contains("9007199254740993")) << text.constData();
    EXPECT_EQ(ActivityRecord::fromJSON(QJsonDocument::fromJson(text).object()), full);
}

// Linux file names are bytes, while JSON strings are Unicode. A path that is not valid UTF-8 is
// therefore written twice: as readable text with a replacement character, and percent-encoded
// under a key ending in Bytes.
TEST(ActivityRecordJSON, PathsThatAreNoUtf8KeepTheirBytes)
{
    ActivityRecord record = sampleRecord();
    record.behavior = OutputBehavior::replaceOriginal;
    record.originalPath = "/home/ann/a\xff.png"; // 0xFF is never UTF-8
    record.outputPath = "/home/ann/a\xff.webp";
    record.backupPath = "/home/ann/.local/share/Trash/files/a\xff.png";
    const QString shown = QString::fromUtf8("/home/ann/a\xEF\xBF\xBD.png"); // with U+FFFD

    const QJsonObject json =
        QJsonDocument::fromJson(QJsonDocument(record.toJSON().toObject()).toJson()).object();
    // Readers that know only the text keys still find readable paths there.
    EXPECT_EQ(json.value("originalPath").toString(), shown);
    EXPECT_EQ(json.value("originalPathBytes").toString(), "/home/ann/a%FF.png");
    EXPECT_EQ(json.value("outputPathBytes").toString(), "/home/ann/a%FF.webp");
    EXPECT_EQ(json.value("backupPathBytes").toString(), "/home/ann/.local/share/Trash/files/a%FF.png");
    // Equality holds only if decoding prefers the byte keys, since the text keys have already lost
    // the 0xFF.
    EXPECT_EQ(ActivityRecord::fromJSON(json), record);
    EXPECT_EQ(record.displayOriginalPath(), shown);
    EXPECT_EQ(record.outputURL().toEncoded(), "file:///home/ann/a%FF.webp");
    EXPECT_EQ(fs::PathNames::localFilePath(record.outputURL()), record.outputPath);

    // The file whose name really is that text is written as text alone, and stays itself.
    ActivityRecord lookalike = sampleRecord();
    // These three bytes are the valid UTF-8 form of U+FFFD, so the text alone carries the name
    // without loss. It must stay distinct from the path above, whose text looks identical.
    lookalike.originalPath = "/home/ann/a\xEF\xBF\xBD.png";
    EXPECT_FALSE(lookalike.toJSON().toObject().contains("originalPathBytes"));
    EXPECT_EQ(ActivityRecord::fromJSON(lookalike.toJSON()), lookalike);
    EXPECT_EQ(fs::PathNames::localFilePath(lookalike.outputURL()), lookalike.outputPath);
}

// Decoding a list is all or nothing: one bad record makes the whole list nullopt, so a caller
// cannot mistake a shortened list for the complete one.
TEST(ActivityRecordJSON, AListWithOneBadRecordDoesNotDecode)
{
    using List = JSONCoding::Codec<QList<ActivityRecord>>;
    const QJsonValue good = sampleRecord().toJSON();
    // Puts an intact record in front of a copy with one key changed, so a failure can only come
    // from that key. An undefined value removes the key, which separates a missing key from one
    // that is null.
    const auto withChange = [&](const char *key, const QJsonValue &value) {
        QJsonObject o = good.toObject();
        if (value.isUndefined())
            o.remove(QLatin1StringView(key));
        else
            o.insert(QLatin1StringView(key), value);
        return QJsonArray{good, o};
    };
    // If decoding failed, value_or() supplies an empty list and the size comparison reports 0
    // instead of reading an empty optional.
    EXPECT_EQ(List::decode(QJsonArray{good, good}).value_or(QList<ActivityRecord>{}).size(), 2);
    EXPECT_EQ(List::decode(QJsonArray{}), QList<ActivityRecord>{});
    // Optional keys may be absent, but once present they must be well formed, hence the rows for
    // backupPath, ruleID and outputPathBytes. Dates with fractional seconds, sizes given as
    // strings and sizes that are not whole are refused as well.
    const struct
    {
        const char *key;
        QJsonValue value;
    } failing[] = {
        {"outputPath", QJsonValue::Undefined},
        {"id", QJsonValue::Undefined},
        {"date", QJsonValue::Null},
        {"date", "2025-03-01T09:30:00.5Z"},
        {"originalSize", "1000"},
        {"compressedSize", 1.5},
        {"behavior", "move"},
        {"fileName", 7},
        {"backupPath", false},
        {"ruleID", "nope"},
        {"outputPathBytes", 7},
    };
    for (const auto &c : failing)
        EXPECT_EQ(List::decode(withChange(c.key, c.value)), std::nullopt) << c.key;
    EXPECT_EQ(List::decode(parse(R"([{"id": "11111111-2222-4333-8444-555555555555"}])")), std::nullopt);
    // An object where the list is expected.
    EXPECT_EQ(List::decode(good), std::nullopt);
}

TEST(StatsJSON, BothKeysRequired)
{
    const Stats stats{.totalBytesSaved = 9007199254740993LL, .totalImages = 4611686018427387904LL};
    EXPECT_EQ(
        Stats::fromJSON(QJsonDocument::fromJson(QJsonDocument(stats.toJSON().toObject()).toJson()).object()),
        stats);
    // A missing total is not read as 0: that would pass off a damaged file as a fresh count.
    EXPECT_EQ(Stats::fromJSON(QJsonObject{{"totalBytesSaved", 1}}), std::nullopt);
    EXPECT_EQ(Stats::fromJSON(QJsonObject{{"totalImages", 1}}), std::nullopt);
    EXPECT_EQ(Stats::fromJSON(QJsonObject{{"totalBytesSaved", 1}, {"totalImages", "2"}}), std::nullopt);
    EXPECT_EQ(Stats(), (Stats{0, 0}));
}

// Each accessor returns a pointer to its case, or null when the outcome holds another one, so
// callers can test and read in one step. path() works for all three cases.
TEST(ProcessingOutcome, OneCaseWithItsValues)
{
    const ProcessingOutcome skipped =
        ProcessingOutcome::Skipped{"/a.png", SkipReason::tooSmall};
    ASSERT_NE(skipped.skipped(), nullptr);
    EXPECT_EQ(skipped.skipped()->reason, SkipReason::tooSmall);
    EXPECT_EQ(skipped.compressed(), nullptr);
    EXPECT_EQ(skipped.failed(), nullptr);
    EXPECT_EQ(skipped.path(), "/a.png");

    const ActivityRecord record = sampleRecord();
    const ProcessingOutcome compressed = ProcessingOutcome::Compressed{record, FolderRule::quickDrop()};
    ASSERT_NE(compressed.compressed(), nullptr);
    EXPECT_EQ(compressed.compressed()->record, record);
    // For a compressed image path() is the source file, not the output that was written.
    EXPECT_EQ(compressed.path(), record.originalPath);

    const ProcessingOutcome failed =
        ProcessingOutcome::Failed{"/b.png", QStringLiteral("Disk full")};
    EXPECT_EQ(failed.failed()->message, "Disk full");
    EXPECT_EQ(failed.path(), "/b.png");
}

TEST(SkipReasonAndRestoreError, RawValuesAndText)
{
    // Listed in the order of allCases(), because the loop below pairs the two by index.
    const char *raw[] = {"alreadyProcessed", "ignoredByPattern", "tooSmall", "unsupportedFormat", "noGain",
        "multipleFrames", "unreadable", "sourceChanged", "cannotRecord"};
    // Must stop the test on a mismatch, since the loop would otherwise read past the end of the
    // shorter list.
    ASSERT_EQ(SkipReason::allCases().size(), std::size(raw));
    for (std::size_t i = 0; i < std::size(raw); ++i) {
        EXPECT_EQ(SkipReason::allCases()[i].rawValue(), raw[i]);
        EXPECT_EQ(SkipReason::fromRawValue(raw[i]), SkipReason::allCases()[i]);
    }
    // Raw values match by exact case.
    EXPECT_EQ(SkipReason::fromRawValue("TooSmall"), std::nullopt);
    EXPECT_EQ(RestoreError(RestoreError::originalMissing).description(),
              "The original is no longer in the Trash, so it can't be restored.");
}
