import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The About window's content: the brand tile, the name, the version and build, the licence and the
// web site.
Rectangle {
    id: about

    color: Theme.window
    implicitWidth: 340
    implicitHeight: 300

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 6

        BrandTile {
            size: 72
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
        }

        Label {
            text: qsTr("Velmora")
            font: Theme.weighted(Theme.title2, Font.Bold)
            color: Theme.primary
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            text: qsTr("Version %1 (%2)").arg(Desktop.version).arg(Desktop.build)
            font: Theme.caption
            color: Theme.secondary
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            text: qsTr("Free software under the GNU General Public License, version 3 or later.")
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 8
        }

        Label {
            objectName: "website"
            text: "<a href=\"" + Desktop.websiteURL + "\">" + String(Desktop.websiteURL).replace(/^https?:\/\//, "") + "</a>"
            textFormat: Text.StyledText
            linkColor: Theme.accent
            font: Theme.callout
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            onLinkActivated: link => Desktop.openURL(link)

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
    }
}
