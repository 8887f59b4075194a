#pragma once

#include <QJsonValue>
#include <QMetaType>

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

    QJsonValue toJSON() const;
    // Both keys are required integers.
    static std::optional<Stats> fromJSON(const QJsonValue &json);

    friend bool operator==(const Stats &, const Stats &) = default;
};

} // namespace velmora
