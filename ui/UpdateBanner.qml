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
    radius: 8
    color: Theme.withOpacity(Theme.accent, 0.1)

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
            color: Theme.primary
            font: Theme.weighted(Theme.caption, Font.Medium)
            elide: Text.ElideRight
        }

        AbstractButton {
            id: update

            objectName: "updateButton"
            hoverEnabled: true
            padding: 0
            Accessible.name: qsTr("Update")
            onClicked: UpdateController.checkForUpdates()

            contentItem: Text {
                text: update.Accessible.name
                color: Theme.accent
                opacity: update.pressed ? 0.6 : 1
                font.family: Theme.caption.family
                font.pointSize: Theme.caption.pointSize
                font.weight: Font.DemiBold
                font.underline: update.hovered
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
    }
}
