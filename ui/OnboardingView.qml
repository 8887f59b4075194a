import QtQuick
import QtQuick.Controls

// Stand-in until the view lands.
Rectangle {
    signal finished()
    property int pageCount: 3
    color: Theme.window
    implicitWidth: 348
    implicitHeight: 200
    Label {
        anchors.centerIn: parent
        text: "OnboardingView"
    }
}
