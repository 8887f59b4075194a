#include "core/Stats.h"

#include "core/JsonCoding.h"

#include <QJsonObject>

namespace velmora {

using namespace Qt::StringLiterals;

QJsonValue Stats::toJson() const
{
    QJsonObject o;
    o.insert("totalBytesSaved"_L1, JsonCoding::encode(totalBytesSaved));
    o.insert("totalImages"_L1, JsonCoding::encode(totalImages));
    return o;
}

std::optional<Stats> Stats::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    JsonCoding::ObjectReader in(object);
    Stats stats;
    in.required("totalBytesSaved"_L1, stats.totalBytesSaved);
    in.required("totalImages"_L1, stats.totalImages);
    if (!in.ok())
        return std::nullopt;
    return stats;
}

} // namespace velmora
