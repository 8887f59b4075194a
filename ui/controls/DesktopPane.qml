import QtQuick
import QtQuick.Controls
import Velmora

// The root of a window's content: the window colour behind it, and the desktop's palette (the
// application palette, light or dark, and its changes) handed to every control inside, which the
// Fusion controls otherwise take from the platform theme alone. Disabled text fades the enabled
// colour, whatever the desktop's disabled group holds. Highlighted items (a menu's, a list's) are
// filled with the accent fill, on which the highlighted text reads.
Pane {
    padding: 0

    background: Rectangle {
        color: Theme.window
    }

    palette.window: desktop.window
    palette.base: desktop.base
    palette.alternateBase: desktop.alternateBase
    palette.button: desktop.button
    palette.highlight: Theme.accentFill
    palette.highlightedText: desktop.highlightedText
    palette.light: desktop.light
    palette.midlight: desktop.midlight
    palette.mid: desktop.mid
    palette.dark: desktop.dark
    palette.shadow: desktop.shadow
    palette.toolTipBase: desktop.base
    palette.toolTipText: desktop.text

    // Text colours per group (a colour set for all groups at once would hide the disabled one).
    palette.active.windowText: desktop.windowText
    palette.active.text: desktop.text
    palette.active.buttonText: desktop.buttonText
    palette.active.brightText: desktop.windowText
    palette.inactive.windowText: desktop.windowText
    palette.inactive.text: desktop.text
    palette.inactive.buttonText: desktop.buttonText
    palette.inactive.brightText: desktop.windowText
    palette.disabled.windowText: Theme.withOpacity(desktop.windowText, 0.4)
    palette.disabled.text: Theme.withOpacity(desktop.text, 0.4)
    palette.disabled.buttonText: Theme.withOpacity(desktop.buttonText, 0.4)
    palette.disabled.brightText: Theme.withOpacity(desktop.windowText, 0.4)

    SystemPalette {
        id: desktop
        colorGroup: SystemPalette.Active
    }
}
