import QtQuick
import QtQuick.Controls

// Stand-in until the view lands.
Rectangle {
    color: Theme.window
    implicitWidth: 348
    implicitHeight: 200
    Label {
        anchors.centerIn: parent
        text: "PopoverView"
    }
}
