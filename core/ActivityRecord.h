#pragma once

#include "core/OutputBehavior.h"

#include <QDateTime>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace velmora {

// One compressed image: what was written where, and everything restoring it needs. A plain value
// built with designated initializers.
struct ActivityRecord
{
    Q_GADGET
    Q_PROPERTY(QString id READ idString FINAL)
    Q_PROPERTY(QDateTime date MEMBER date FINAL)
    Q_PROPERTY(QString fileName MEMBER fileName FINAL)
    Q_PROPERTY(QString originalPath MEMBER originalPath FINAL)
    Q_PROPERTY(QString outputPath MEMBER outputPath FINAL)
    // Empty when the original did not go to the Trash.
    Q_PROPERTY(QString backupPath READ backupPathOrEmpty FINAL)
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
    // Last path component of the written output (not of the original).
    QString fileName{};
    // Absolute path of the input as it was when processed.
    QString originalPath{};
    // Absolute path of the written output.
    QString outputPath{};
    // Where the original went in the Trash; only for the replaceOriginal behaviour.
    std::optional<QString> backupPath{};
    qint64 originalSize = 0;
    qint64 compressedSize = 0;
    OutputBehavior behavior = OutputBehavior::suffix;
    // The rule that produced it; set on every record the processor makes.
    std::optional<QUuid> ruleID{};

    // originalSize - compressedSize, or 0 when that is not positive.
    qint64 savedBytes() const;
    // savedBytes as a percentage of originalSize, rounded half away from zero; 0 for an empty original.
    int percentSaved() const;
    QUrl outputURL() const { return QUrl::fromLocalFile(outputPath); }

    // Writes backupPath and ruleID only when present. Undefined when the date cannot be written.
    QJsonValue toJson() const;
    // All keys but backupPath and ruleID are required; any missing or wrong-typed key fails.
    static std::optional<ActivityRecord> fromJson(const QJsonValue &json);

    QString idString() const;
    QString backupPathOrEmpty() const { return backupPath.value_or(QString()); }
    QString behaviorRawValue() const;
    QString ruleIDString() const;

    friend bool operator==(const ActivityRecord &, const ActivityRecord &) = default;
};

} // namespace velmora
