import QtQuick
import QtQuick.Controls
import Velmora
import QtQuick.Layouts

// One row of a FormSection: a label (with an optional caption under it) on the leading side and
// its controls on the trailing side. Without a label the controls take the whole row. A tooltip
// shows while the pointer rests on the row.
Item {
    id: row

    property string label
    property string caption
    property string tooltip
    // The controls fill the width the label leaves (a text field) instead of keeping their own.
    property bool expands: false
    property alias spacing: trailing.spacing
    default property alias controls: trailing.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: layout.implicitWidth + 2 * 12
    implicitHeight: Math.max(36, layout.implicitHeight + 2 * 6)

    Rectangle {
        visible: !row.Positioner.isFirstItem
        x: 12
        width: parent.width - 12
        height: 1
        color: Theme.withOpacity(Theme.primary, Theme.isDark ? 0.12 : 0.09)
    }

    RowLayout {
        id: layout
        anchors {
            left: parent.left
            right: parent.right
            verticalCenter: parent.verticalCenter
            leftMargin: 12
            rightMargin: 12
        }
        spacing: 16

        ColumnLayout {
            visible: row.label !== ""
            spacing: 2
            Layout.fillWidth: !row.expands
            Layout.minimumWidth: 0
            Layout.preferredWidth: row.expands ? implicitWidth : 0

            Label {
                Layout.fillWidth: true
                text: row.label
                textFormat: Text.PlainText
                font: Theme.body
                color: Theme.primary
                wrapMode: Text.Wrap
            }
            Label {
                visible: row.caption !== ""
                Layout.fillWidth: true
                text: row.caption
                textFormat: Text.PlainText
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
            }
        }

        RowLayout {
            id: trailing
            spacing: 8
            Layout.fillWidth: row.expands || row.label === ""
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
        }
    }

    HoverHandler {
        id: hover
    }
    ToolTip.visible: row.tooltip !== "" && hover.hovered
    ToolTip.text: row.tooltip
    ToolTip.delay: Theme.toolTipDelay
}
