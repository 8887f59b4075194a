#pragma once

#include <QString>

namespace velmora::desktop::ApplicationID {

// Velmora's application id, "app.velmora.Velmora" (the VELMORA_APP_ID build setting, also its
// session bus name): the name of its installed desktop entry without ".desktop", which Qt hands the
// Wayland compositor as the app id and notifications name as their "desktop-entry"; the name of its
// icon in the icon theme; and its AppStream component id.
QString value();

} // namespace velmora::desktop::ApplicationID
