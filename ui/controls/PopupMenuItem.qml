import QtQuick
import QtQuick.Controls
import Velmora

// An item of a PopupMenu, its text in the desktop's colours and dimmed when disabled (in Qt 6.4 an
// item does not take the disabled colours from its menu, and once it sets one group it stops
// inheriting the others).
MenuItem {
    palette.active.text: Theme.palette.text
    palette.inactive.text: Theme.palette.text
    palette.disabled.text: Theme.withOpacity(Theme.palette.text, 0.4)
}
