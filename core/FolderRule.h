#pragma once

#include "core/CompressionOptions.h"
#include "core/ImageFormat.h"
#include "core/OutputBehavior.h"

#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <set>

namespace velmora {

using ImageFormatSet = std::set<ImageFormat>;

// A watched folder and what happens to every image that settles in it; with an empty path it holds
// the Quick Drop settings. A plain value: build it with designated initializers, where every field
// left out takes its default (`FolderRule{.path = folder}` is a new rule for a folder, with a fresh id).
//
// QML reads the fields as properties; the enumerations appear there as their raw value strings.
struct FolderRule
{
    Q_GADGET
    Q_PROPERTY(QString id READ idString FINAL)
    Q_PROPERTY(QString path MEMBER path FINAL)
    Q_PROPERTY(bool isEnabled MEMBER isEnabled FINAL)
    Q_PROPERTY(QStringList formats READ formatRawValues FINAL)
    Q_PROPERTY(qint64 minimumFileSizeKB MEMBER minimumFileSizeKB FINAL)
    Q_PROPERTY(QString ignorePatterns MEMBER ignorePatterns FINAL)
    Q_PROPERTY(bool watchSubfolders MEMBER watchSubfolders FINAL)
    Q_PROPERTY(QString preset READ presetRawValue FINAL)
    Q_PROPERTY(QString outputFormat READ outputFormatRawValue FINAL)
    Q_PROPERTY(QString maxDimensions READ maxDimensionsRawValue FINAL)
    Q_PROPERTY(bool stripMetadata MEMBER stripMetadata FINAL)
    Q_PROPERTY(QString outputBehavior READ outputBehaviorRawValue FINAL)
    Q_PROPERTY(bool copyToClipboard MEMBER copyToClipboard FINAL)
    Q_PROPERTY(bool notifyOnCompletion MEMBER notifyOnCompletion FINAL)
    Q_PROPERTY(QString displayName READ displayName FINAL)
    Q_PROPERTY(QString displayPath READ displayPath FINAL)

public:
    QUuid id = QUuid::createUuid();
    // The folder as chosen; may begin with "~" (resolved when watching starts). Empty for Quick Drop.
    QString path{};
    bool isEnabled = true;
    // Input formats this rule touches; an empty set matches nothing.
    ImageFormatSet formats = allFormats();
    // Files smaller than this many kilobytes (x 1024 bytes) are skipped.
    qint64 minimumFileSizeKB = 150;
    // Comma-separated glob patterns on the file name (see GlobList).
    QString ignorePatterns = defaultIgnorePatterns();
    bool watchSubfolders = false;
    CompressionPreset preset = CompressionPreset::balanced;
    OutputFormat outputFormat = OutputFormat::keepOriginal;
    MaxDimensions maxDimensions = MaxDimensions::original;
    bool stripMetadata = true;
    OutputBehavior outputBehavior = OutputBehavior::suffix;
    bool copyToClipboard = false;
    bool notifyOnCompletion = false;

    // "*-min*, *no-velm*": the first pattern matches every name the suffix behaviour writes.
    static QString defaultIgnorePatterns();
    static ImageFormatSet allFormats();

    // Replaces originals in place; what the first-run guide sets up for the Desktop.
    static FolderRule screenshotOptimizer(const QString &path);
    // WebP at most 2560 px wide, saved alongside; what the first-run guide sets up for Downloads.
    static FolderRule webReady(const QString &path);
    // The Quick Drop rule of a fresh configuration: empty path, no size threshold, no ignore patterns.
    static FolderRule quickDrop();

    // The last path component (trailing slashes ignored), or the path itself when that is empty.
    QString displayName() const;
    // The path with the home folder written as "~".
    QString displayPath() const;
    CompressionOptions compressionOptions() const;

    // The JSON object with all fourteen keys.
    QJsonValue toJSON() const;
    // Absent or null keys take their defaults (a fresh id; an empty path); an unreadable enumeration
    // or format list takes its default; any other member of the wrong type fails the whole rule.
    static std::optional<FolderRule> fromJSON(const QJsonValue &json);

    QString idString() const;
    QStringList formatRawValues() const;
    QString presetRawValue() const;
    QString outputFormatRawValue() const;
    QString maxDimensionsRawValue() const;
    QString outputBehaviorRawValue() const;

    friend bool operator==(const FolderRule &, const FolderRule &) = default;
};

} // namespace velmora
