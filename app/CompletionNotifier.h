#pragma once

#include "core/ActivityRecord.h"

#include <QFuture>
#include <QString>

namespace velmora::CompletionNotifier {

// Tells the user that an image was compressed: the sound theme's "complete" event at half
// amplitude (-6.02 dB; silent where there is no sound server or theme) and a desktop notification
// "Compressed <fileName>" with the body "<original> → <compressed> (−<percent>%)". The
// notification asks the server to play no sound of its own. Nothing waits for either. Main thread.
void notify(const ActivityRecord &record);

// Whether notifications can be shown: a notification server answers on the session bus. Linux has
// no per-application permission to ask for; this is the closest equivalent. The future finishes on
// the main thread.
QFuture<bool> requestAuthorization();

// The notification's texts.
QString title(const ActivityRecord &record);
QString body(const ActivityRecord &record);

} // namespace velmora::CompletionNotifier
