#pragma once

#include "core/OutputBehavior.h"

#include <QDateTime>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <string>

namespace velmora {

// One compressed image: what was written where, and everything restoring it needs. A plain value
// built with designated initializers.
struct ActivityRecord
{
    Q_GADGET
    Q_PROPERTY(QString id READ idString FINAL)
    Q_PROPERTY(QDateTime date MEMBER date FINAL)
    Q_PROPERTY(QString fileName MEMBER fileName FINAL)
    // The paths as text, for showing (see the fields).
    Q_PROPERTY(QString originalPath READ displayOriginalPath FINAL)
    Q_PROPERTY(QString outputPath READ displayOutputPath FINAL)
    // Empty when the original did not go to the Trash.
    Q_PROPERTY(QString backupPath READ displayBackupPath FINAL)
    Q_PROPERTY(qint64 originalSize MEMBER originalSize FINAL)
    Q_PROPERTY(qint64 compressedSize MEMBER compressedSize FINAL)
    Q_PROPERTY(QString behavior READ behaviorRawValue FINAL)
    // Empty when no rule is recorded.
    Q_PROPERTY(QString ruleID READ ruleIDString FINAL)
    Q_PROPERTY(qint64 savedBytes READ savedBytes FINAL)
    Q_PROPERTY(int percentSaved READ percentSaved FINAL)
    Q_PROPERTY(QUrl outputURL READ outputURL FINAL)

public:
    QUuid id = QUuid::createUuid();
    // When the file was compressed; now, in whole seconds, unless given.
    QDateTime date = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // Last path component of the written output (not of the original), as text for showing.
    QString fileName{};
    // The paths are the system's bytes, exactly as the files are named: a name need not be UTF-8,
    // and its text form (with U+FFFD for the bytes that are not) would name another file or none.
    // Absolute path of the input as it was when processed.
    std::string originalPath{};
    // Absolute path of the written output.
    std::string outputPath{};
    // Where the original went in the Trash; only for the replaceOriginal behaviour.
    std::optional<std::string> backupPath{};
    qint64 originalSize = 0;
    qint64 compressedSize = 0;
    OutputBehavior behavior = OutputBehavior::suffix;
    // The rule that produced it; set on every record the processor makes.
    std::optional<QUuid> ruleID{};

    // originalSize - compressedSize, or 0 when that is not positive.
    qint64 savedBytes() const;
    // savedBytes as a percentage of originalSize, rounded half away from zero; 0 for an empty original.
    int percentSaved() const;
    // A file URL naming exactly the output's bytes.
    QUrl outputURL() const;

    // Writes backupPath and ruleID only when present, and each path the way JSONCoding writes
    // paths (text, plus its bytes where the text would lose some). Undefined when the date cannot
    // be written.
    QJsonValue toJSON() const;
    // All keys but backupPath and ruleID are required; any missing or wrong-typed key fails.
    static std::optional<ActivityRecord> fromJSON(const QJsonValue &json);

    QString idString() const;
    QString displayOriginalPath() const;
    QString displayOutputPath() const;
    QString displayBackupPath() const;
    QString behaviorRawValue() const;
    QString ruleIDString() const;

    friend bool operator==(const ActivityRecord &, const ActivityRecord &) = default;
};

} // namespace velmora
