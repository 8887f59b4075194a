import QtQuick
import QtQuick.Controls
import Velmora

// An on/off switch drawn as desktops draw them: a pill in the accent colour when on, a round knob.
// Space toggles it, like any switch.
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
        color: control.checked ? Theme.accent : Theme.withOpacity(Theme.primary, Theme.isDark ? 0.28 : 0.2)
        border.color: control.visualFocus ? Qt.lighter(Theme.accent, 1.25) : "transparent"
        border.width: control.visualFocus ? 2 : 0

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
                    duration: 120
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
    contentItem: Item {}
}
