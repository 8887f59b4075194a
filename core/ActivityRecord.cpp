/*
 * Turns one recorded compression into savings figures, display text and JSON. percentSaved builds
 * on savedBytes, so both treat a file that grew as saving nothing. toJSON and fromJSON mirror each
 * other key by key, with the path helpers used on both sides, and must be changed together. Either
 * direction can fail, and callers have to check for it.
 */
#include "core/ActivityRecord.h"

#include "core/JSONCoding.h"
#include "platform/fs/PathNames.h"

#include <QJsonObject>

#include <cmath>
#include <limits>

namespace velmora {

using namespace Qt::StringLiterals;

qint64 ActivityRecord::savedBytes() const
{
    qint64 saved = 0;
    // When the difference does not fit, its sign decides: the largest value or 0. A file that grew
    // from 1,000 to 1,200 bytes also gives 0.
    if (__builtin_sub_overflow(originalSize, compressedSize, &saved))
        return originalSize > compressedSize ? std::numeric_limits<qint64>::max() : 0;
    return saved > 0 ? saved : 0;
}

int ActivityRecord::percentSaved() const
{
    // Also prevents a division by zero. Halves round up: 8 bytes reduced to 7 save 12.5 percent,
    // shown as 13.
    if (originalSize <= 0)
        return 0;
    const double percent = static_cast<double>(savedBytes()) / static_cast<double>(originalSize) * 100.0;
    return static_cast<int>(std::round(percent));
}

QString ActivityRecord::idString() const { return JSONCoding::uuidString(id); }
QString ActivityRecord::behaviorRawValue() const { return JSONCoding::encodeRaw(behavior).toString(); }
QString ActivityRecord::ruleIDString() const { return ruleID ? JSONCoding::uuidString(*ruleID) : QString(); }

QString ActivityRecord::displayOriginalPath() const { return fs::PathNames::displayPath(originalPath); }
QString ActivityRecord::displayOutputPath() const { return fs::PathNames::displayPath(outputPath); }
QString ActivityRecord::displayBackupPath() const
{
    return backupPath ? fs::PathNames::displayPath(*backupPath) : QString();
}

QUrl ActivityRecord::outputURL() const { return fs::PathNames::fileURL(outputPath); }

QJsonValue ActivityRecord::toJSON() const
{
    using JSONCoding::encode;
    // A date that cannot be encoded makes the whole record undefined, since fromJSON would refuse
    // a record without one.
    const QJsonValue encodedDate = encode(date);
    if (encodedDate.isUndefined())
        return QJsonValue(QJsonValue::Undefined);
    QJsonObject o;
    o.insert("id"_L1, encode(id));
    o.insert("date"_L1, encodedDate);
    o.insert("fileName"_L1, fileName);
    JSONCoding::insertPath(o, "originalPath"_L1, originalPath);
    JSONCoding::insertPath(o, "outputPath"_L1, outputPath);
    // Without a backup the key is left out, not written as null; ruleID is treated the same way.
    if (backupPath)
        JSONCoding::insertPath(o, "backupPath"_L1, *backupPath);
    o.insert("originalSize"_L1, encode(originalSize));
    o.insert("compressedSize"_L1, encode(compressedSize));
    o.insert("behavior"_L1, JSONCoding::encodeRaw(behavior));
    if (ruleID)
        o.insert("ruleID"_L1, encode(*ruleID));
    return o;
}

std::optional<ActivityRecord> ActivityRecord::fromJSON(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    JSONCoding::ObjectReader in(object);
    ActivityRecord record;
    in.required("id"_L1, record.id);
    in.required("date"_L1, record.date);
    in.required("fileName"_L1, record.fileName);
    in.requiredPath("originalPath"_L1, record.originalPath);
    in.requiredPath("outputPath"_L1, record.outputPath);
    in.optionalPath("backupPath"_L1, record.backupPath);
    in.required("originalSize"_L1, record.originalSize);
    in.required("compressedSize"_L1, record.compressedSize);
    in.requiredRaw("behavior"_L1, record.behavior);
    in.optional("ruleID"_L1, record.ruleID);
    // Checked once after the reads, so a failure in one field discards the whole record.
    if (!in.ok())
        return std::nullopt;
    return record;
}

} // namespace velmora
