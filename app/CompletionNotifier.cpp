/*
 * Announces one compressed file with a sound and a desktop notification whose texts come from its
 * record. Nothing is kept between calls, and the outcome of neither step is passed back to the
 * caller.
 */
#include "app/CompletionNotifier.h"

#include "core/ByteFormat.h"
#include "platform/desktop/ApplicationID.h"
#include "platform/desktop/NamedSound.h"
#include "platform/desktop/Notifications.h"

namespace velmora::CompletionNotifier {

namespace {

// The freedesktop sound theme's event for a finished task.
constexpr const char *kSoundEventID = "complete";
constexpr double kSoundVolume = 0.5;

} // namespace

QString title(const ActivityRecord &record)
{
    return QStringLiteral("Compressed ") + record.fileName;
}

QString body(const ActivityRecord &record)
{
    // The minus sign is fixed text, so percentSaved() supplies the saving as a positive number: 40
    // ends the body with "(−40%)".
    return ByteFormat::string(record.originalSize) + QStringLiteral(" \u2192 ")
        + ByteFormat::string(record.compressedSize) + QStringLiteral(" (\u2212")
        + QString::number(record.percentSaved()) + QStringLiteral("%)");
}

void notify(const ActivityRecord &record)
{
    desktop::NamedSound::play(kSoundEventID, kSoundVolume);

    desktop::Notifications::Request request;
    request.appName = QStringLiteral("Velmora");
    request.appIcon = desktop::ApplicationID::value();
    request.summary = title(record);
    request.body = body(record);
    // The sound was already started above; without suppress-sound, a notification server with
    // sounds of its own could play a second one.
    request.hints = {
        {QStringLiteral("suppress-sound"), true},
        {QStringLiteral("desktop-entry"), desktop::ApplicationID::value()},
        {QStringLiteral("category"), QStringLiteral("transfer.complete")},
    };
    // In the freedesktop protocol -1 leaves the display time to the server, whereas 0 would mean
    // never expiring.
    request.expireTimeout = -1;
    desktop::Notifications::post(request);
}

QFuture<bool> requestAuthorization()
{
    return desktop::Notifications::requestAuthorization();
}

} // namespace velmora::CompletionNotifier
