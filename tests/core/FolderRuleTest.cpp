/*
 * Checks how a folder rule gets its defaults, presets and display strings, how it is read from and
 * written to JSON and shown to QML, and how ignore patterns split and match. Text cases pass
 * through ruleFromText, which checks the syntax first, so a refusal comes from the decoder.
 * Expected rules name just the fields that should differ from the defaults and borrow the tested
 * rule's id, since a new rule draws a new id.
 */
#include "core/FolderRule.h"
#include "core/GlobList.h"
#include "core/OutputBehavior.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>

using namespace velmora;

namespace {

// EXPECT is used because ASSERT needs a function that returns void. The text must hold an object:
// QJsonDocument::object() returns an empty one for an array, which would then decode to the
// defaults.
std::optional<FolderRule> ruleFromText(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return FolderRule::fromJSON(doc.object());
}

} // namespace

TEST(FolderRule, PresetsAndPathOnlyDefaults)
{
    const QString folder = QStringLiteral("/home/ann/Desktop");
    const FolderRule plain{.path = folder};
    EXPECT_FALSE(plain.id.isNull());
    EXPECT_TRUE(plain.isEnabled);
    EXPECT_EQ(plain.formats, FolderRule::allFormats());
    EXPECT_EQ(plain.formats.size(), 5u);
    EXPECT_EQ(plain.minimumFileSizeKB, 150);
    EXPECT_EQ(plain.ignorePatterns, "*-min*, *no-velm*");
    // 6 characters for the first pattern, 2 for the comma and space and 9 for the second make 17.
    EXPECT_EQ(plain.ignorePatterns.size(), 17);
    EXPECT_FALSE(plain.watchSubfolders);
    EXPECT_EQ(plain.compressionOptions(),
        (CompressionOptions{
            CompressionPreset::balanced, OutputFormat::keepOriginal, MaxDimensions::original, true}));
    EXPECT_EQ(plain.outputBehavior, OutputBehavior::suffix);
    EXPECT_FALSE(plain.copyToClipboard);
    EXPECT_FALSE(plain.notifyOnCompletion);

    const FolderRule screenshot = FolderRule::screenshotOptimizer(folder);
    const FolderRule web = FolderRule::webReady(folder);
    const FolderRule drop = FolderRule::quickDrop();
    // Fields not named in the expected value must equal their defaults, so a preset that changes
    // any other setting fails.
    EXPECT_EQ(screenshot,
        (FolderRule{
            .id = screenshot.id, .path = folder, .outputBehavior = OutputBehavior::replaceOriginal}));
    EXPECT_EQ(web, (FolderRule{.id = web.id, .path = folder, .outputFormat = OutputFormat::webp,
                               .maxDimensions = MaxDimensions::width2560}));
    // Quick drop has no folder, no size floor and no ignore patterns; an empty pattern list
    // matches no name.
    EXPECT_EQ(drop, (FolderRule{.id = drop.id, .minimumFileSizeKB = 0, .ignorePatterns = QString()}));
    EXPECT_NE(FolderRule::quickDrop().id, FolderRule::quickDrop().id); // each makes a new id
}

TEST(FolderRule, DisplayNameAndPath)
{
    // displayPath shortens the home folder to "~", so HOME is pinned to make the results
    // independent of who runs the test.
    test::ScopedEnv home("HOME", QByteArray("/home/ann"));
    const struct
    {
        // A trailing slash is skipped when the name is taken but stays in the shown path:
        // "/home/ann/Desktop/" gives "Desktop" and "~/Desktop/". The root has no last component,
        // so it is its own name.
        const char *path, *displayName, *displayPath;
    } cases[] = {
        {"/home/ann/Desktop/", "Desktop", "~/Desktop/"},
        {"/home/ann/Desktop", "Desktop", "~/Desktop"},
        {"/home/ann", "ann", "~"},
        {"/home/annex/Pictures", "Pictures", "/home/annex/Pictures"}, // home only at a component boundary
        {"/srv/home/ann/x", "x", "/srv/home/ann/x"},
        {"~/Pictures", "Pictures", "~/Pictures"},
        {"shots", "shots", "shots"},
        {"/", "/", "/"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const FolderRule rule{.path = QString::fromUtf8(c.path)};
        EXPECT_EQ(rule.displayName(), c.displayName) << c.path;
        EXPECT_EQ(rule.displayPath(), c.displayPath) << c.path;
    }
}

TEST(FolderRuleJSON, PathOnlyDecodesToDefaultsAndWritesAllFourteenKeys)
{
    const std::optional<FolderRule> a = ruleFromText(R"({"path": "/home/ann/Downloads"})");
    const std::optional<FolderRule> b = ruleFromText(R"({"path": "/home/ann/Downloads"})");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id); // a fresh id each time
    EXPECT_EQ(*a, (FolderRule{.id = a->id, .path = QStringLiteral("/home/ann/Downloads")}));

    const QJsonObject written = a->toJSON().toObject();
    // QJsonObject::keys() returns sorted names, so this list is alphabetical whatever order toJSON
    // inserts them in. A new JSON field must be added here.
    EXPECT_EQ(written.keys(),
        (QStringList{"copyToClipboard", "formats", "id", "ignorePatterns", "isEnabled", "maxDimensions",
            "minimumFileSizeKB", "notifyOnCompletion", "outputBehavior", "outputFormat", "path", "preset",
            "stripMetadata", "watchSubfolders"}));
    // The id goes out in upper case without braces; the reader refuses the braced form, so writing
    // it would make the rule unreadable.
    EXPECT_EQ(written.value("id").toString(), a->id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(FolderRule::fromJSON(written), a);

    const std::optional<FolderRule> empty = ruleFromText("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->path, "");
}

// A value that cannot be decoded in these fields falls back to its default without failing the
// rule. For formats the whole list falls back: ["png", "gif"] gives all five formats, not png
// alone. An empty list does decode and stays empty, and repeated names collapse because the result
// is a set. Case counts, so "highquality" is not highQuality.
TEST(FolderRuleJSON, UndecodableEnumerationsAndFormatsTakeTheirDefaults)
{
    const ImageFormatSet all = FolderRule::allFormats();
    const struct
    {
        const char *json;
        ImageFormatSet formats;
        CompressionPreset preset;
        OutputFormat outputFormat;
        MaxDimensions maxDimensions;
        OutputBehavior behavior;
    } cases[] = {
        {R"({"formats": ["png", "gif"]})", all, CompressionPreset::balanced, OutputFormat::keepOriginal,
            MaxDimensions::original, OutputBehavior::suffix},
        {R"({"formats": []})", {}, CompressionPreset::balanced, OutputFormat::keepOriginal,
            MaxDimensions::original, OutputBehavior::suffix},
        {R"({"formats": ["jpeg", "jpeg", "tiff"]})", {ImageFormat::jpeg, ImageFormat::tiff},
            CompressionPreset::balanced, OutputFormat::keepOriginal, MaxDimensions::original,
            OutputBehavior::suffix},
        {R"({"formats": "png", "preset": "fast"})", all, CompressionPreset::balanced,
            OutputFormat::keepOriginal, MaxDimensions::original, OutputBehavior::suffix},
        {R"({"formats": [1], "preset": "highquality", "outputFormat": "gif"})", all,
            CompressionPreset::balanced, OutputFormat::keepOriginal, MaxDimensions::original,
            OutputBehavior::suffix},
        {R"({"preset": 2, "maxDimensions": "width999", "outputBehavior": "trash"})", all,
            CompressionPreset::balanced, OutputFormat::keepOriginal, MaxDimensions::original,
            OutputBehavior::suffix},
        {R"({"preset": "aggressive", "outputFormat": "png", "maxDimensions": "halfScale",
             "outputBehavior": "subfolder", "formats": ["heic"]})",
            {ImageFormat::heic}, CompressionPreset::aggressive, OutputFormat::png, MaxDimensions::halfScale,
            OutputBehavior::subfolder},
    };
    for (const auto &c : cases) {
        const std::optional<FolderRule> rule = ruleFromText(c.json);
        ASSERT_TRUE(rule) << c.json;
        EXPECT_EQ(rule->formats, c.formats) << c.json;
        EXPECT_EQ(rule->preset, c.preset) << c.json;
        EXPECT_EQ(rule->outputFormat, c.outputFormat) << c.json;
        EXPECT_EQ(rule->maxDimensions, c.maxDimensions) << c.json;
        EXPECT_EQ(rule->outputBehavior, c.behavior) << c.json;
    }
}

// These fields have no fallback for a wrong type: one bad value makes fromJSON return nullopt for
// the whole rule. There is no loose conversion either, so 1 is not true, "150" is not a number and
// 1.5 is not cut to 1.
TEST(FolderRuleJSON, NullMeansDefaultButAWrongTypeFailsTheRule)
{
    const std::optional<FolderRule> nulls = ruleFromText(
        R"({"id": null, "path": null, "isEnabled": null, "formats": null, "minimumFileSizeKB": null,
            "ignorePatterns": null, "watchSubfolders": null, "stripMetadata": null, "copyToClipboard": null,
            "notifyOnCompletion": null, "preset": null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, FolderRule{.id = nulls->id});

    const char *failing[] = {
        R"({"isEnabled": "yes"})",
        R"({"isEnabled": 1})",
        R"({"path": 5})",
        R"({"id": "not-a-uuid"})",
        R"({"id": "{0B6C1E4A-5C1F-4E0B-9C7A-3D2F1A0B9C8D}"})",
        R"({"minimumFileSizeKB": 1.5})",
        R"({"minimumFileSizeKB": "150"})",
        R"({"ignorePatterns": ["*-min*"]})",
        R"({"watchSubfolders": "false"})",
        R"({"stripMetadata": 0})",
        R"({"copyToClipboard": {}})",
        R"({"notifyOnCompletion": "true"})",
    };
    for (const char *json : failing)
        EXPECT_EQ(ruleFromText(json), std::nullopt) << json;
    // Called directly because ruleFromText would turn an array into an empty object, which decodes
    // to the defaults.
    EXPECT_EQ(FolderRule::fromJSON(QJsonArray()), std::nullopt);
}

TEST(FolderRuleJSON, EveryFieldRoundTrips)
{
    // The values differ from the defaults, so a field lost on the way out or in comes back as its
    // default and fails the comparison. The size is 2^62 + 1; doubles just above 2^62 are 1024
    // apart, so passing through one would give ...904.
    const FolderRule rule{
        .path = QStringLiteral("~/Pictures/Ünïcode \"quoted\""),
        .isEnabled = false,
        .formats = {ImageFormat::webp, ImageFormat::png},
        .minimumFileSizeKB = 4611686018427387905LL,
        .ignorePatterns = QStringLiteral("a*, b?"),
        .watchSubfolders = true,
        .preset = CompressionPreset::highQuality,
        .outputFormat = OutputFormat::jpeg,
        .maxDimensions = MaxDimensions::width1280,
        .stripMetadata = false,
        .outputBehavior = OutputBehavior::replaceOriginal,
        .copyToClipboard = true,
        .notifyOnCompletion = true,
    };
    const QByteArray text = QJsonDocument(rule.toJSON().toObject()).toJson();
    EXPECT_EQ(FolderRule::fromJSON(QJsonDocument::fromJson(text).object()), rule) << text.constData();
    // Formats come out in a fixed order, not the order given: webp, png was put in above.
    EXPECT_EQ(rule.formatRawValues(), (QStringList{"png", "webp"}));
}

TEST(FolderRule, QmlSeesFieldsAndEnumerationsAsRawValues)
{
    const FolderRule rule = FolderRule::webReady(QStringLiteral("/srv/in/"));
    const QMetaObject &meta = FolderRule::staticMetaObject;
    // Looks the property up by name at run time, as QML does, so a renamed or removed property
    // shows up here and not at build time.
    const auto read = [&](const char *name) {
        const int index = meta.indexOfProperty(name);
        EXPECT_GE(index, 0) << name;
        return meta.property(index).readOnGadget(&rule);
    };
    EXPECT_EQ(read("id").toString(), rule.idString());
    EXPECT_EQ(read("path").toString(), "/srv/in/");
    EXPECT_EQ(read("outputFormat").toString(), "webp");
    EXPECT_EQ(read("maxDimensions").toString(), "width2560");
    EXPECT_EQ(read("outputBehavior").toString(), "suffix");
    EXPECT_EQ(read("formats").toStringList(), (QStringList{"png", "jpeg", "webp", "heic", "tiff"}));
    EXPECT_EQ(read("minimumFileSizeKB").toLongLong(), 150);
    EXPECT_EQ(read("displayName").toString(), "in");
}

TEST(GlobList, SplitsAndTrims)
{
    // Commas split the text, blank pieces are dropped, and tabs, no-break spaces (U+00A0) and
    // ideographic spaces (U+3000) are trimmed. QString::trimmed() would not do, because it also
    // strips the line break that must stay.
    const struct
    {
        QString text;
        QStringList patterns;
    } cases[] = {
        {FolderRule::defaultIgnorePatterns(), {"*-min*", "*no-velm*"}},
        {"", {}},
        {" , ,\t,", {}},
        {QString::fromUtf8("a,\tb ,\u00A0c\u3000,,d"), {"a", "b", "c", "d"}},
        {"a\n, b", {"a\n", "b"}}, // line breaks stay
    };
    for (const auto &c : cases)
        EXPECT_EQ(GlobList(c.text).patterns(), c.patterns) << c.text.toStdString();
}

TEST(GlobList, MatchesShellWildcardsIgnoringCase)
{
    // A name matches when one pattern of the list does. "minimal.png" stays unmatched since
    // "*-min*" needs the hyphen. A star also covers a leading dot and a slash, and a backslash
    // makes the next wildcard literal, so \*x matches *x but not ax.
    const struct
    {
        const char *patterns, *name;
        bool matches;
    } cases[] = {
        {"*-min*, *no-velm*", "Shot-MIN.png", true},
        {"*-min*, *no-velm*", "photo-no-velm.jpg", true},
        {"*-min*, *no-velm*", "minimal.png", false},
        {"", "anything.png", false},
        {"*.PNG", "shot.png", true},
        {"[ab]?.png", "B1.png", true},
        {"[ab]?.png", "c1.png", false},
        {"\\*x", "*x", true},
        {"\\*x", "ax", false},
        {"*", ".hidden", true},
        {"a*b", "a/b", true},
        {"draft", "draft.png", false}, // the whole name must match
    };
    for (const auto &c : cases)
        EXPECT_EQ(GlobList(QString::fromUtf8(c.patterns)).matches(QString::fromUtf8(c.name)), c.matches)
            << c.patterns << " vs " << c.name;
}

TEST(OutputBehavior, RawValuesAndTexts)
{
    ASSERT_EQ(OutputBehavior::allCases().size(), 3u);
    EXPECT_EQ(OutputBehavior(OutputBehavior::replaceOriginal).displayName(),
        "Replace original (move original to Trash)");
    EXPECT_EQ(OutputBehavior(OutputBehavior::subfolder).displayName(), "Save to subfolder (/velmed)");
    EXPECT_EQ(OutputBehavior(OutputBehavior::suffix).displayName(), "Save alongside with suffix (-min)");
    for (OutputBehavior b : OutputBehavior::allCases())
        EXPECT_EQ(OutputBehavior::fromRawValue(b.rawValue()), b);
    EXPECT_EQ(OutputBehavior::fromRawValue("Suffix"), std::nullopt);
    // The display texts above repeat both names, and the default ignore pattern "*-min*" matches
    // files carrying this suffix, so a change to either has to be carried through to them.
    EXPECT_EQ(OutputBehavior::subfolderName, "velmed");
    EXPECT_EQ(OutputBehavior::suffixText, "-min");
}
