import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// One compressed image in the activity feed: its thumbnail, name, sizes before and after and the
// share saved. Hovering shows three actions: copy the image, show it in its folder, undo the
// result. The copy action's checkmark stays until the pointer leaves the row.
Item {
    id: row

    required property activityRecord record
    // The pointer is over the row.
    readonly property bool isHovering: hover.hovered
    // The copy action has been used since the pointer entered the row.
    property bool justCopied: false
    readonly property bool restores: record.behavior === "replaceOriginal"
    readonly property string restoreLabel: restores ? qsTr("Restore Original") : qsTr("Remove Compressed Copy")

    readonly property string sizes: ByteFormat.string(record.originalSize) + " → "
                                    + ByteFormat.string(record.compressedSize)
    readonly property string percent: qsTr("−%1%").arg(record.percentSaved)

    implicitHeight: 46
    implicitWidth: 320

    Accessible.role: Accessible.ListItem
    Accessible.name: record.fileName + ", " + sizes + ", " + percent

    onIsHoveringChanged: {
        if (!isHovering)
            justCopied = false
    }

    HoverHandler {
        id: hover
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.withOpacity(Theme.primary, row.isHovering ? 0.06 : 0)
        Behavior on color {
            ColorAnimation { duration: 120; easing.type: Easing.OutCubic }
        }
    }

    // A square plain button showing a symbol, its label as tooltip and accessible name.
    component ActionButton: AbstractButton {
        id: action

        property string symbol
        property string label

        implicitWidth: 24
        implicitHeight: 24
        padding: 0
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        Accessible.name: label
        ToolTip.visible: hovered
        ToolTip.delay: 700
        ToolTip.text: label

        background: Rectangle {
            radius: 6
            color: Theme.withOpacity(Theme.primary, action.pressed ? 0.12 : action.hovered ? 0.07 : 0)
        }

        contentItem: Item {
            Symbol {
                anchors.centerIn: parent
                name: action.symbol
                size: 12
                color: action.hovered ? Theme.primary : Theme.secondary
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        spacing: 10

        Rectangle {
            implicitWidth: 36
            implicitHeight: 36
            radius: 6
            color: Theme.withOpacity(Theme.primary, 0.06)

            Symbol {
                objectName: "placeholder"
                anchors.centerIn: parent
                visible: !thumbnail.hasImage
                name: "photo"
                size: 16
                color: Theme.tertiary
            }

            ThumbnailImage {
                id: thumbnail

                objectName: "thumbnail"
                anchors.fill: parent
                radius: 6
                path: row.record.outputPath
                maxPixelSize: 96
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "fileName"
                Layout.fillWidth: true
                text: row.record.fileName
                color: Theme.primary
                font: Theme.callout
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }

            Row {
                spacing: 6

                Text {
                    objectName: "sizes"
                    text: row.sizes
                    color: Theme.secondary
                    font: Theme.caption
                }

                Text {
                    objectName: "percent"
                    text: row.percent
                    color: Theme.green
                    font: Theme.weighted(Theme.caption, Font.DemiBold)
                }
            }
        }

        Item {
            implicitWidth: 4
        }

        Row {
            id: actions

            objectName: "actions"
            spacing: 2
            visible: opacity > 0
            opacity: row.isHovering ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
            }

            ActionButton {
                objectName: "copyButton"
                symbol: row.justCopied ? "checkmark" : "doc.on.doc"
                label: qsTr("Copy Image")
                onClicked: {
                    Desktop.copyFile(row.record.outputURL)
                    row.justCopied = true
                }
            }

            ActionButton {
                objectName: "revealButton"
                symbol: "folder"
                label: qsTr("Show in Folder")
                onClicked: Desktop.revealInFileManager(row.record.outputURL)
            }

            ActionButton {
                objectName: "restoreButton"
                symbol: "arrow.uturn.backward"
                label: row.restoreLabel
                onClicked: AppState.restore(row.record)
            }
        }
    }
}
