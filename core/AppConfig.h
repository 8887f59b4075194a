#pragma once

#include "core/FolderRule.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace velmora {

// The whole persisted configuration, the content of config.json. A plain value built with
// designated initializers; fields left out take their defaults.
struct AppConfig
{
    Q_GADGET
    Q_PROPERTY(QList<velmora::FolderRule> rules MEMBER rules FINAL)
    Q_PROPERTY(velmora::FolderRule quickDrop MEMBER quickDrop FINAL)
    Q_PROPERTY(bool hasCompletedOnboarding MEMBER hasCompletedOnboarding FINAL)
    Q_PROPERTY(bool isPaused MEMBER isPaused FINAL)
    // An invalid date when no timed pause is pending.
    Q_PROPERTY(QDateTime pausedUntil READ pausedUntilOrInvalid FINAL)

public:
    // The watched folders, in the user's order.
    QList<FolderRule> rules{};
    // Quick Drop settings; its path stays empty.
    FolderRule quickDrop = FolderRule::quickDrop();
    bool hasCompletedOnboarding = false;
    bool isPaused = false;
    // The end of a timed pause; none for an open-ended pause or no pause.
    std::optional<QDateTime> pausedUntil{};

    QDateTime pausedUntilOrInvalid() const { return pausedUntil.value_or(QDateTime()); }

    // Writes pausedUntil only when it is set. Undefined when pausedUntil cannot be written.
    QJsonValue toJSON() const;
    // Every key is optional; a wrong type anywhere (rules included) fails the whole configuration.
    static std::optional<AppConfig> fromJSON(const QJsonValue &json);

    friend bool operator==(const AppConfig &, const AppConfig &) = default;
};

} // namespace velmora
