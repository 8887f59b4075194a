import QtQuick
import QtQuick.Controls
import Velmora

// A menu of the application's views (a button's menu, a row's context menu), in the desktop's
// colours and raised a little from the surface it opens over. Escape closes it.
Menu {
    margins: 6
    topPadding: 4
    bottomPadding: 4

    // Raised in a dark palette, where the style's border vanishes.
    background: Rectangle {
        implicitWidth: 200
        radius: Theme.radius.small
        color: Theme.isDark ? Qt.lighter(Theme.window, 1.3) : Theme.base
        border.width: 1
        border.color: Theme.withOpacity(Theme.primary, Theme.isDark ? 0.18 : 0.16)
    }
}
