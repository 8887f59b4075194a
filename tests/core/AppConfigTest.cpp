/*
 * Checks how the application's configuration is read from and written to JSON, first as values and
 * then as a file through JSONStore. Reading forgives absence but not error: a missing key takes
 * its default, while a value of the wrong type anywhere makes the whole configuration nullopt. The
 * last test fixes the file format byte for byte in both directions, so a change to a default, a
 * key name or the layout shows up there.
 */
#include "core/AppConfig.h"
#include "core/JSONStore.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace velmora;

namespace {

// Turns literal text into a configuration and keeps the top-level kind, so that an array reaches
// fromJSON() as an array and can be refused there.
std::optional<AppConfig> configFromText(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Text that fails to parse would give an empty object and so decode as the default
    // configuration, hiding a typo in a test. EXPECT is used because ASSERT cannot return from a
    // function that has a result.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return AppConfig::fromJSON(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
}

} // namespace

TEST(AppConfigJSON, EmptyObjectIsTheDefaultConfiguration)
{
    const std::optional<AppConfig> config = configFromText("{}");
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->rules.isEmpty());
    // The id is taken from the result itself, so its value is left open while every other field is
    // compared. Quick drop has no minimum size and no ignore patterns, unlike a default
    // FolderRule, which uses 150 KB and two patterns.
    EXPECT_EQ(config->quickDrop,
        (FolderRule{.id = config->quickDrop.id, .minimumFileSizeKB = 0, .ignorePatterns = {}}));
    EXPECT_FALSE(config->hasCompletedOnboarding);
    EXPECT_FALSE(config->isPaused);
    EXPECT_FALSE(config->pausedUntil);

    // An absent pausedUntil stays absent, and is never written as null.
    const QJsonObject written = config->toJSON().toObject();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and does not
    // follow the order of the members.
    EXPECT_EQ(written.keys(), (QStringList{"hasCompletedOnboarding", "isPaused", "quickDrop", "rules"}));
    EXPECT_EQ(AppConfig::fromJSON(written), config);
    // Null is accepted on reading and means the same as an absent key, although it is not written.
    EXPECT_FALSE(configFromText(R"({"pausedUntil": null})")->pausedUntil);
}

TEST(AppConfigJSON, PausedUntilIsWrittenInWholeSecondsWhenSet)
{
    // The time is 750 ms past 09:30:00. The fraction is cut off, not rounded to 09:30:01, so a
    // value with milliseconds does not compare equal to itself after a round trip.
    const AppConfig config{
        .isPaused = true, .pausedUntil = QDateTime::fromMSecsSinceEpoch(1740821400750, Qt::UTC)};
    const QJsonObject written = config.toJSON().toObject();
    EXPECT_EQ(written.value("pausedUntil").toString(), "2025-03-01T09:30:00Z");
    const std::optional<AppConfig> read = AppConfig::fromJSON(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pausedUntil, QDateTime::fromSecsSinceEpoch(1740821400, Qt::UTC));

    // A date that cannot be written makes the whole value unwritable rather than silently dropped.
    const AppConfig unwritable{.pausedUntil = QDateTime()};
    EXPECT_TRUE(unwritable.toJSON().isUndefined());
}

TEST(AppConfigJSON, AWrongTypeAnywhereFailsTheConfiguration)
{
    // Faults at each depth: the top level, a direct member, a rule in the list and a field inside
    // a rule. The third row begins with a good rule, which does not save the list. Numbers and
    // strings are not converted to booleans, so 1 and "false" are both refused.
    const char *failing[] = {
        R"({"rules": {}})",
        R"({"rules": [5]})",
        R"({"rules": [{"path": "/a"}, {"path": "/b", "isEnabled": "yes"}]})",
        R"({"quickDrop": []})",
        R"({"quickDrop": {"stripMetadata": "no"}})",
        R"({"hasCompletedOnboarding": 1})",
        R"({"isPaused": "false"})",
        R"({"pausedUntil": 1740821400})",
        R"({"pausedUntil": "2025-03-01T09:30:00.5Z"})",
        R"([])",
    };
    for (const char *json : failing)
        EXPECT_EQ(configFromText(json), std::nullopt) << json;

    // The order of the rules is kept, not sorted by path. A rule needs no more than a path here,
    // since its other fields take defaults, and a null quickDrop is read like a missing one.
    const std::optional<AppConfig> ordered =
        configFromText(R"({"rules": [{"path": "/b"}, {"path": "/a"}, {"path": "/c"}], "quickDrop": null})");
    ASSERT_TRUE(ordered);
    ASSERT_EQ(ordered->rules.size(), 3);
    EXPECT_EQ(ordered->rules[0].path, "/b");
    EXPECT_EQ(ordered->rules[2].path, "/c");
}

// The file as a user sees it on disk; reading it gives exactly this configuration, and writing that
// configuration gives exactly these bytes.
TEST(AppConfigJSON, HandWrittenConfigFileIsTheOnDiskFormat)
{
    // Everything in this literal counts, including the four-space indent, the sorted keys, the
    // upper-case ids and the final newline. The second rule's minimum size is 2^53 + 1, which
    // would change if it passed through a double.
    const QByteArray onDisk = R"({
    "hasCompletedOnboarding": true,
    "isPaused": true,
    "pausedUntil": "2025-03-01T09:30:00Z",
    "quickDrop": {
        "copyToClipboard": true,
        "formats": [
            "png",
            "jpeg"
        ],
        "id": "0B6C1E4A-5C1F-4E0B-9C7A-3D2F1A0B9C8D",
        "ignorePatterns": "",
        "isEnabled": true,
        "maxDimensions": "original",
        "minimumFileSizeKB": 0,
        "notifyOnCompletion": false,
        "outputBehavior": "suffix",
        "outputFormat": "keepOriginal",
        "path": "",
        "preset": "balanced",
        "stripMetadata": true,
        "watchSubfolders": false
    },
    "rules": [
        {
            "copyToClipboard": false,
            "formats": [
                "png",
                "jpeg",
                "webp",
                "heic",
                "tiff"
            ],
            "id": "7D3C2B1A-0F9E-4D8C-B7A6-958473625140",
            "ignorePatterns": "*-min*, *no-velm*",
            "isEnabled": true,
            "maxDimensions": "original",
            "minimumFileSizeKB": 150,
            "notifyOnCompletion": true,
            "outputBehavior": "replaceOriginal",
            "outputFormat": "keepOriginal",
            "path": "~/Desktop",
            "preset": "balanced",
            "stripMetadata": true,
            "watchSubfolders": false
        },
        {
            "copyToClipboard": false,
            "formats": [
                "webp"
            ],
            "id": "E1D2C3B4-A596-4788-99AA-BBCCDDEEFF00",
            "ignorePatterns": "*-min*, draft*",
            "isEnabled": false,
            "maxDimensions": "width2560",
            "minimumFileSizeKB": 9007199254740993,
            "notifyOnCompletion": false,
            "outputBehavior": "subfolder",
            "outputFormat": "webp",
            "path": "/home/ann/Downloads/Web Images",
            "preset": "aggressive",
            "stripMetadata": false,
            "watchSubfolders": true
        }
    ]
}
)";
    // Fields not named here rely on the defaults of FolderRule, and the file spells those out. The
    // first rule, for example, sets no minimum size and is expected as 150. A changed default
    // therefore breaks this test even if reading and writing still agree with each other.
    const AppConfig expected{
        .rules =
            {
                FolderRule{.id = QUuid::fromString(QStringLiteral("7D3C2B1A-0F9E-4D8C-B7A6-958473625140")),
                    .path = QStringLiteral("~/Desktop"),
                    .outputBehavior = OutputBehavior::replaceOriginal,
                    .notifyOnCompletion = true},
                FolderRule{.id = QUuid::fromString(QStringLiteral("E1D2C3B4-A596-4788-99AA-BBCCDDEEFF00")),
                    .path = QStringLiteral("/home/ann/Downloads/Web Images"),
                    .isEnabled = false,
                    .formats = {ImageFormat::webp},
                    .minimumFileSizeKB = 9007199254740993LL,
                    .ignorePatterns = QStringLiteral("*-min*, draft*"),
                    .watchSubfolders = true,
                    .preset = CompressionPreset::aggressive,
                    .outputFormat = OutputFormat::webp,
                    .maxDimensions = MaxDimensions::width2560,
                    .stripMetadata = false,
                    .outputBehavior = OutputBehavior::subfolder},
            },
        .quickDrop =
            FolderRule{.id = QUuid::fromString(QStringLiteral("0B6C1E4A-5C1F-4E0B-9C7A-3D2F1A0B9C8D")),
                .formats = {ImageFormat::png, ImageFormat::jpeg},
                .minimumFileSizeKB = 0,
                .ignorePatterns = QString(),
                .copyToClipboard = true},
        .hasCompletedOnboarding = true,
        .isPaused = true,
        .pausedUntil = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC),
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Placed in the folder under the name the store is given below, so that load() finds it.
    test::writeFile(dir.filePath("config.json"), onDisk);
    JSONStore<AppConfig> store(QStringLiteral("config.json"), dir.path());
    EXPECT_EQ(store.load(), expected);

    // A separate folder makes sure that the bytes compared at the end come from save() and not
    // from the file written by hand above.
    QTemporaryDir other;
    JSONStore<AppConfig> written(QStringLiteral("config.json"), other.path());
    ASSERT_TRUE(written.save(expected));
    // Compared as bytes and not as parsed JSON, so that a change in indentation, key order or line
    // ends is caught too.
    EXPECT_EQ(test::readFile(written.path()), onDisk);
}
