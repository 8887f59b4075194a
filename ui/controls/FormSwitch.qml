import QtQuick
import QtQuick.Controls
import Velmora

// An on/off switch drawn as desktops draw them: a pill in the accent colour when on, a round knob,
// and the focus ring around the pill. Space toggles it, like any switch.
Switch {
    id: control

    padding: 0
    spacing: 0
    implicitWidth: indicator.implicitWidth
    implicitHeight: indicator.implicitHeight

    indicator: Rectangle {
        implicitWidth: 38
        implicitHeight: 22
        x: (control.width - width) / 2
        y: (control.height - height) / 2
        radius: height / 2
        opacity: control.enabled ? 1 : 0.45
        color: control.checked ? Theme.accentFill : Theme.withOpacity(Theme.primary, Theme.isDark ? 0.32 : 0.24)

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            border.color: Qt.rgba(0, 0, 0, 0.12)
            Behavior on x {
                NumberAnimation {
                    duration: Theme.quickAnimation
                    easing.type: Easing.OutCubic
                }
            }
        }

        FocusRing {
            shown: control.visualFocus
            targetRadius: parent.radius
        }
    }
    contentItem: Item {}
}
