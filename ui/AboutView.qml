import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The About window's content: the brand tile, the name, the version and build, the licence and the
// web site. Escape closes the window.
Rectangle {
    id: about

    color: Theme.window
    implicitWidth: 340
    implicitHeight: 300
    focus: true
    Keys.onEscapePressed: about.Window.window.close()

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 6

        BrandTile {
            size: 72
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
        }

        Text {
            text: qsTr("Velmora")
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.title2, Font.Bold)
            color: Theme.primary
            Layout.alignment: Qt.AlignHCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Label {
            text: qsTr("Version %1 (%2)").arg(Desktop.version).arg(Desktop.build)
            textFormat: Text.PlainText
            font: Theme.caption
            color: Theme.secondary
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            text: qsTr("Free software under the GNU General Public License, version 3 or later.")
            textFormat: Text.PlainText
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: 8
        }

        LinkLabel {
            objectName: "website"
            visible: Desktop.websiteHost !== ""
            text: Desktop.websiteHost
            url: Desktop.websiteURL
            font.pointSize: Theme.callout.pointSize
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
        }
    }
}
