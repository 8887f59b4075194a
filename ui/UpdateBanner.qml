import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// "Velmora X is available" with an Update link, which starts the check the user asked for (the
// update service's window takes over from there).
Rectangle {
    id: banner

    property string version

    implicitWidth: row.implicitWidth + 2 * 10
    implicitHeight: row.implicitHeight + 2 * 8
    radius: Theme.radius.medium
    color: Theme.accentTint

    RowLayout {
        id: row

        x: 10
        y: 8
        width: banner.width - 2 * 10
        spacing: 8

        Symbol {
            name: "arrow.down.circle.fill"
            color: Theme.accent
            size: 14
        }

        Text {
            objectName: "message"
            Layout.fillWidth: true
            text: qsTr("Velmora %1 is available").arg(banner.version)
            textFormat: Text.PlainText
            color: Theme.primary
            font: Theme.weighted(Theme.caption, Font.Medium)
            elide: Text.ElideRight
        }

        AbstractButton {
            id: update

            objectName: "updateButton"
            hoverEnabled: true
            padding: 0
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Link
            Accessible.name: qsTr("Update")
            onClicked: UpdateController.checkForUpdates()

            background: Item {
                FocusRing {
                    shown: update.visualFocus
                    targetRadius: 3
                }
            }

            contentItem: Text {
                text: update.Accessible.name
                textFormat: Text.PlainText
                color: Theme.accent
                opacity: update.pressed ? 0.6 : 1
                font.family: Theme.caption.family
                font.pointSize: Theme.caption.pointSize
                font.weight: Font.DemiBold
                font.underline: update.hovered || update.visualFocus
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
    }
}
