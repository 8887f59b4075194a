#pragma once

#include <QIcon>

namespace velmora::desktop::ApplicationIcon {

// Velmora's own icon, the brand tile, for its windows (title bars, task switchers): the icon
// theme's app.velmora.Velmora where it is installed, else the tile built into the application,
// drawn at the sizes desktops ask for.
QIcon icon();

} // namespace velmora::desktop::ApplicationIcon
