/*
 * Converts the lifetime totals to and from a JSON object; reading insists on both totals but
 * tolerates a bad record ID.
 */
#include "core/Stats.h"

#include "core/JSONCoding.h"

#include <QJsonObject>

namespace velmora {

using namespace Qt::StringLiterals;

QJsonValue Stats::toJSON() const
{
    QJsonObject o;
    o.insert("totalBytesSaved"_L1, JSONCoding::encode(totalBytesSaved));
    o.insert("totalImages"_L1, JSONCoding::encode(totalImages));
    // Without an ID the key is left out, which fromJSON reads back as none.
    if (lastRecordID)
        o.insert("lastRecordID"_L1, JSONCoding::encode(*lastRecordID));
    return o;
}

std::optional<Stats> Stats::fromJSON(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    JSONCoding::ObjectReader in(object);
    Stats stats;
    in.required("totalBytesSaved"_L1, stats.totalBytesSaved);
    in.required("totalImages"_L1, stats.totalImages);
    if (!in.ok())
        return std::nullopt;
    // Decoded after the ok() check, so a missing or malformed ID doesn't discard the totals.
    stats.lastRecordID = JSONCoding::decodeUuid(object.value("lastRecordID"_L1));
    return stats;
}

} // namespace velmora
