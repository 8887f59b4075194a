import QtQuick
import QtQuick.Controls
import Velmora

// The application's push button, in every view and dialog: its title in the body font with room
// around it, the desktop's button colour, a focus ring. Return and Enter press it like Space.
// `prominent` fills it with the accent (the suggested action, as the guide's Continue);
// `destructive` titles it in red (an action that cannot be undone).
Button {
    id: button

    property bool prominent: false
    property bool destructive: false

    readonly property color fill: prominent ? Theme.accentFill : palette.button
    readonly property color label: prominent ? Theme.accentText : destructive ? Theme.destructive : palette.buttonText

    topPadding: 6
    bottomPadding: 6
    leftPadding: 16
    rightPadding: 16
    font: Theme.body
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.label
        opacity: button.enabled ? 1 : 0.45
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 28
        radius: Theme.radius.small
        color: button.down ? (Theme.isDark ? Qt.lighter(button.fill, 1.35) : Qt.darker(button.fill, 1.12))
             : button.hovered && button.enabled ? Qt.lighter(button.fill, Theme.isDark ? 1.18 : 1.03)
             : button.fill
        border.width: button.prominent ? 0 : 1
        border.color: Theme.withOpacity(Theme.primary, Theme.isDark ? 0.22 : 0.2)
        opacity: button.enabled ? 1 : 0.6

        FocusRing {
            shown: button.visualFocus
        }
    }
}
