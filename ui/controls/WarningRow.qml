import QtQuick
import QtQuick.Controls
import Velmora
import QtQuick.Layouts

// A warning, with a way out where there is one: the orange triangle, the message (wrapping over as
// many lines as it needs) and, when `actionText` is given, one small button.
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
        Accessible.ignored: true
    }

    Label {
        id: messageLabel
        objectName: "warningMessage"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: warning.message
        textFormat: Text.PlainText
        font: Theme.callout
        color: warning.messageColor
        wrapMode: Text.Wrap
    }

    PushButton {
        objectName: "warningAction"
        visible: warning.actionText !== ""
        Layout.alignment: Qt.AlignTop
        text: warning.actionText
        font: Theme.callout
        topPadding: 3
        bottomPadding: 3
        leftPadding: 12
        rightPadding: 12
        onClicked: warning.actionTriggered()
    }

    FontMetrics {
        id: messageMetrics
        font: Theme.callout
    }
}
