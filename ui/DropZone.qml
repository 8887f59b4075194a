import QtQuick
import QtQuick.Controls
import Velmora

// The drop strip: images dropped here, or picked in the file dialog it opens when clicked, are
// compressed once with the Quick Drop rule. Shows a spinner while such a batch runs.
AbstractButton {
    id: zone

    // A drag with files hovers over the strip.
    property bool isTargeted: false
    readonly property color tint: isTargeted ? Theme.accent : Theme.secondary

    implicitHeight: 44
    implicitWidth: content.implicitWidth + 24
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    Accessible.name: AppState.isCompressingDrop ? qsTr("Compressing…") : qsTr("Drop images here to compress")
    Accessible.description: ToolTip.text

    ToolTip.visible: hovered && !isTargeted
    ToolTip.delay: Theme.toolTipDelay
    ToolTip.text: qsTr("Compress files outside your watched folders")

    onClicked: {
        const urls = FolderAccess.chooseImages()
        if (urls.length > 0)
            AppState.compressDropped(urls)
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: Theme.radius.large
            color: zone.isTargeted ? Theme.accentTint
                                   : Theme.withOpacity(Theme.primary,
                                                       zone.pressed ? 0.07 : zone.hovered ? 0.05 : 0.03)
            Behavior on color {
                ColorAnimation { duration: Theme.quickAnimation; easing.type: Easing.OutCubic }
            }
        }

        DashedBorder {
            anchors.fill: parent
            radius: Theme.radius.large
            lineWidth: 1
            dashLength: 5
            gapLength: 4
            color: zone.isTargeted ? Theme.accent : Theme.withOpacity(Theme.primary, 0.18)
        }

        FocusRing {
            shown: zone.visualFocus
            targetRadius: Theme.radius.large
        }
    }

    contentItem: Item {
        Row {
            id: content

            anchors.centerIn: parent
            spacing: 8

            BusyIndicator {
                // The strip's name says it.
                Accessible.ignored: true
                visible: AppState.isCompressingDrop
                running: visible
                width: 16
                height: 16
                padding: 0
                palette.dark: zone.tint
                anchors.verticalCenter: parent.verticalCenter
            }

            Symbol {
                visible: !AppState.isCompressingDrop
                name: "arrow.down.doc"
                color: zone.tint
                size: 15
                anchors.verticalCenter: parent.verticalCenter
            }

            Text {
                objectName: "dropLabel"
                text: AppState.isCompressingDrop ? qsTr("Compressing…") : qsTr("Drop images here to compress")
                textFormat: Text.PlainText
                color: zone.tint
                font: Theme.callout
                anchors.verticalCenter: parent.verticalCenter
            }

            Text {
                visible: !AppState.isCompressingDrop
                text: qsTr("or click")
                textFormat: Text.PlainText
                color: zone.isTargeted ? Theme.accent : Theme.tertiary
                font: Theme.callout
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]

        onEntered: drag => {
            zone.isTargeted = drag.hasUrls
            if (!drag.hasUrls)
                drag.accepted = false
        }
        onExited: zone.isTargeted = false
        onDropped: drop => {
            zone.isTargeted = false
            if (!drop.hasUrls)
                return
            drop.acceptProposedAction()
            AppState.compressDropped(drop.urls)
        }
    }
}
