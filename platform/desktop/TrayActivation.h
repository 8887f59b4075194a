#pragma once

#include <QMetaType>
#include <QRect>
#include <QString>

namespace velmora::desktop {

// What a click on the tray icon carries beside the click itself.
struct TrayActivation
{
    // Where the icon is, in global device-independent coordinates: its rectangle where the tray
    // says, or the clicked point (a 1 x 1 rectangle) where the tray host gives the click's
    // position; null when the tray tells nothing.
    QRect anchor;
    // The tray host's token for bringing a window forward (an xdg_activation_v1 token on Wayland,
    // a startup id on X11); empty when the host gave none.
    QString activationToken;
};

} // namespace velmora::desktop

Q_DECLARE_METATYPE(velmora::desktop::TrayActivation)
