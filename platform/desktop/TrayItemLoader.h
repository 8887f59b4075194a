#pragma once

#include "platform/desktop/TrayItem.h"

#include <QString>

#include <memory>
#include <optional>

namespace velmora::desktop::TrayItemLoader {

// Which tray the status icon goes into.
enum class Choice {
    statusNotifier, // a StatusNotifierItem on the session bus
    xembed, // an icon window docked into the X11 system tray
    none, // no tray: the application shows its popover content in a window
};

// The environment's override, VELMORA_TRAY=sni|xembed|none; none when unset or unknown.
std::optional<Choice> override();
// The override, else StatusNotifierItem when a watcher with a registered host is on the session bus,
// else XEmbed when an X11 system tray manages the screen, else none.
Choice choose();
// A StatusNotifierWatcher with a registered host answers on the session bus: a tray shows
// StatusNotifierItems.
bool isStatusNotifierHostPresent();

// The tray item for a choice: a NullTrayItem for none.
std::unique_ptr<TrayItem> create(Choice choice);

// "sni", "xembed", "none".
QString name(Choice choice);

} // namespace velmora::desktop::TrayItemLoader
