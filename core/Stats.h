#pragma once

#include <QJsonValue>
#include <QMetaType>
#include <QUuid>

#include <optional>

namespace velmora {

// Lifetime totals since the last reset, the content of stats.json.
struct Stats
{
    Q_GADGET
    Q_PROPERTY(qint64 totalBytesSaved MEMBER totalBytesSaved FINAL)
    Q_PROPERTY(qint64 totalImages MEMBER totalImages FINAL)

public:
    // Sum of savedBytes over every compressed image.
    qint64 totalBytesSaved = 0;
    // Number of compressed images.
    qint64 totalImages = 0;
    // The record counted last, kept beside the totals in the same file: after a crash between
    // the writes of stats.json and activity.json it tells whether a record missing from the
    // activity list is counted here already. Bookkeeping, not part of the totals.
    std::optional<QUuid> lastRecordID {};

    // lastRecordID only when there is one.
    QJsonValue toJSON() const;
    // Both totals are required integers; a lastRecordID that is absent or no UUID is none.
    static std::optional<Stats> fromJSON(const QJsonValue &json);

    // The same totals.
    friend bool operator==(const Stats &a, const Stats &b)
    {
        return a.totalBytesSaved == b.totalBytesSaved && a.totalImages == b.totalImages;
    }
};

} // namespace velmora
