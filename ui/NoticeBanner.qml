import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The current notice: a warning (orange triangle) or an info line (green check), its text wrapped
// onto as many lines as it needs, and a button that dismisses it.
Rectangle {
    id: banner

    // A notice value (kind, text, isWarning), or null.
    property var notice: null
    readonly property bool isWarning: notice ? notice.isWarning : false

    implicitWidth: row.implicitWidth + 2 * 10
    implicitHeight: row.implicitHeight + 2 * 8
    radius: Theme.radius.medium
    color: Theme.withOpacity(Theme.primary, 0.05)

    FontMetrics {
        id: line
        font: Theme.caption
    }

    RowLayout {
        id: row

        x: 10
        y: 8
        width: banner.width - 2 * 10
        spacing: 8

        // The symbol sits on the first line of the text, however many lines follow.
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: symbol.width
            implicitHeight: line.height

            Symbol {
                id: symbol

                objectName: "symbol"
                anchors.centerIn: parent
                name: banner.isWarning ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                color: banner.isWarning ? Theme.orange : Theme.green
                size: 13
            }
        }

        Text {
            objectName: "message"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: banner.notice ? banner.notice.text : ""
            textFormat: Text.PlainText
            color: Theme.primary
            font: Theme.caption
            wrapMode: Text.Wrap
        }

        AbstractButton {
            id: dismiss

            objectName: "dismissButton"
            Layout.alignment: Qt.AlignTop
            implicitWidth: 16
            implicitHeight: Math.max(16, line.height)
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.name: qsTr("Dismiss")
            onClicked: AppState.dismissNotice()

            background: Item {
                FocusRing {
                    shown: dismiss.visualFocus
                    targetRadius: 3
                }
            }

            contentItem: Item {
                Symbol {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 10
                    color: dismiss.hovered ? Theme.primary : Theme.secondary
                    opacity: dismiss.pressed ? 0.6 : 1
                }
            }
        }
    }
}
