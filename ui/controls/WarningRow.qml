import QtQuick
import QtQuick.Controls
import Velmora
import QtQuick.Layouts

// A warning with a way out: the orange triangle, the message (wrapping over as many lines as it
// needs) and one small button.
RowLayout {
    id: warning

    property string message
    property color messageColor: Theme.primary
    property string actionText
    signal actionTriggered

    spacing: 8

    Symbol {
        name: "exclamationmark.triangle.fill"
        color: Theme.orange
        size: Math.round(messageMetrics.height)
        // On the first line of the message.
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: Math.round((messageMetrics.height - size) / 2)
    }

    Label {
        id: messageLabel
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: warning.message
        font: Theme.callout
        color: warning.messageColor
        wrapMode: Text.Wrap
    }

    Button {
        Layout.alignment: Qt.AlignTop
        text: warning.actionText
        font: Theme.callout
        padding: 4
        leftPadding: 10
        rightPadding: 10
        onClicked: warning.actionTriggered()
    }

    FontMetrics {
        id: messageMetrics
        font: Theme.callout
    }
}
