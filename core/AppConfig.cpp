/*
 * Converts the whole configuration to and from one JSON object, leaving rules to FolderRule and
 * dates to JSONCoding. Both directions are all or nothing: writing gives Undefined if the pause
 * date cannot be written, and reading gives nullopt once a part fails. Reading starts from a
 * default AppConfig and overwrites only what the JSON supplies.
 */
#include "core/AppConfig.h"

#include "core/JSONCoding.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmora {

using namespace Qt::StringLiterals;

QJsonValue AppConfig::toJSON() const
{
    QJsonArray ruleArray;
    for (const FolderRule &rule : rules)
        ruleArray.append(rule.toJSON());
    QJsonObject o;
    o.insert("rules"_L1, ruleArray);
    o.insert("quickDrop"_L1, quickDrop.toJSON());
    o.insert("hasCompletedOnboarding"_L1, hasCompletedOnboarding);
    o.insert("isPaused"_L1, isPaused);
    if (pausedUntil) {
        const QJsonValue date = JSONCoding::encode(*pausedUntil);
        // Inserting an Undefined value into a QJsonObject removes the key, so without this exit a
        // timed pause would be saved as one with no end.
        if (date.isUndefined())
            return QJsonValue(QJsonValue::Undefined);
        o.insert("pausedUntil"_L1, date);
    }
    return o;
}

std::optional<AppConfig> AppConfig::fromJSON(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    JSONCoding::ObjectReader in(object);
    AppConfig config;

    const QJsonValue ruleArray = in.value("rules"_L1);
    if (ruleArray.isArray()) {
        for (const QJsonValue &entry : ruleArray.toArray()) {
            std::optional<FolderRule> rule = FolderRule::fromJSON(entry);
            // One unreadable rule rejects everything, so a caller never gets a list with rules
            // silently missing.
            if (!rule)
                return std::nullopt;
            config.rules.append(std::move(*rule));
        }
    } else if (!ruleArray.isUndefined() && !ruleArray.isNull()) {
        return std::nullopt;
    }

    const QJsonValue quickDrop = in.value("quickDrop"_L1);
    if (!quickDrop.isUndefined() && !quickDrop.isNull()) {
        std::optional<FolderRule> rule = FolderRule::fromJSON(quickDrop);
        if (!rule)
            return std::nullopt;
        config.quickDrop = std::move(*rule);
    }

    in.optional("hasCompletedOnboarding"_L1, config.hasCompletedOnboarding);
    in.optional("isPaused"_L1, config.isPaused);
    in.optional("pausedUntil"_L1, config.pausedUntil);
    if (!in.ok())
        return std::nullopt;
    return config;
}

} // namespace velmora
