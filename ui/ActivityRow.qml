import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// One compressed image in the activity feed: its thumbnail, name, sizes before and after and the
// share saved. Hovering shows three actions: copy the image, show it in its folder, undo the
// result. The copy action's checkmark stays until the pointer leaves the row.
//
// With the keyboard, the focused row (the current one of a focused list) shows the same actions
// and takes them on keys: Ctrl+C copies, Return shows the file in its folder, Delete undoes the
// result; the Menu key, Shift+F10 or a right click open a context menu with all three.
Item {
    id: row

    required property activityRecord record
    // The row is the list's current one, and the list has the keyboard focus.
    property bool isCurrent: false
    property bool listHasFocus: false
    readonly property bool hasKeyboardFocus: isCurrent && listHasFocus
    // The pointer is over the row.
    readonly property bool isHovering: hover.hovered
    readonly property bool showsActions: isHovering || hasKeyboardFocus || contextMenu.visible
    // The copy action has been used since the pointer entered the row.
    property bool justCopied: false
    readonly property bool restores: record.behavior === "replaceOriginal"
    readonly property string restoreLabel: restores ? qsTr("Restore Original") : qsTr("Remove Compressed Copy")

    readonly property string sizes: ByteFormat.string(record.originalSize) + " → "
                                    + ByteFormat.string(record.compressedSize)
    readonly property string percent: qsTr("−%1%").arg(record.percentSaved)

    function copyImage() {
        Desktop.copyFile(record.outputURL)
        justCopied = true
    }
    function showInFolder() {
        Desktop.revealInFileManager(record.outputURL)
    }
    function undo() {
        AppState.restore(record)
    }
    function openContextMenu(x, y) {
        contextMenu.returnFocusTo = row.Window.activeFocusItem
        contextMenu.popup(row, x, y)
    }

    implicitHeight: 46
    implicitWidth: 320

    Accessible.role: Accessible.ListItem
    Accessible.name: record.fileName + ", " + sizes + ", " + percent
    Accessible.focusable: true
    Accessible.focused: hasKeyboardFocus

    onIsHoveringChanged: {
        if (!isHovering && !hasKeyboardFocus)
            justCopied = false
    }
    onHasKeyboardFocusChanged: {
        if (!hasKeyboardFocus && !isHovering)
            justCopied = false
    }

    Keys.onShortcutOverride: event => {
        // Ctrl+C is the row's, not the window's.
        event.accepted = event.matches(StandardKey.Copy)
    }
    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy)) {
            copyImage()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            showInFolder()
        } else if (event.key === Qt.Key_Delete) {
            undo()
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            openContextMenu(row.width - 8, row.height / 2)
        } else {
            event.accepted = false
            return
        }
        event.accepted = true
    }

    HoverHandler {
        id: hover
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point, button) => row.openContextMenu(point.position.x, point.position.y)
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.medium
        color: row.showsActions ? Theme.hoverTint : "transparent"
        Behavior on color {
            ColorAnimation { duration: Theme.quickAnimation; easing.type: Easing.OutCubic }
        }

        FocusRing {
            shown: row.hasKeyboardFocus
            inset: true
            targetRadius: parent.radius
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
        // The row takes these on keys; the buttons are for the pointer.
        focusPolicy: Qt.NoFocus
        Accessible.name: label
        ToolTip.visible: hovered
        ToolTip.delay: Theme.toolTipDelay
        ToolTip.text: label

        background: Rectangle {
            radius: Theme.radius.small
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
            radius: Theme.radius.small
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
                radius: Theme.radius.small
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
                textFormat: Text.PlainText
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
                    textFormat: Text.PlainText
                    color: Theme.secondary
                    font: Theme.caption
                }

                Text {
                    objectName: "percent"
                    text: row.percent
                    textFormat: Text.PlainText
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
            opacity: row.showsActions ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: Theme.quickAnimation; easing.type: Easing.OutCubic }
            }

            ActionButton {
                objectName: "copyButton"
                symbol: row.justCopied ? "checkmark" : "doc.on.doc"
                label: qsTr("Copy Image")
                onClicked: row.copyImage()
            }

            ActionButton {
                objectName: "revealButton"
                symbol: "folder"
                label: qsTr("Show in Folder")
                onClicked: row.showInFolder()
            }

            ActionButton {
                objectName: "restoreButton"
                symbol: "arrow.uturn.backward"
                label: row.restoreLabel
                onClicked: row.undo()
            }
        }
    }

    PopupMenu {
        id: contextMenu

        objectName: "contextMenu"
        // Where the keyboard focus goes back to when the menu closes (the list, opened from it).
        property Item returnFocusTo: null
        onClosed: {
            if (returnFocusTo)
                returnFocusTo.forceActiveFocus()
            returnFocusTo = null
        }

        PopupMenuItem {
            objectName: "copyItem"
            text: qsTr("Copy Image")
            onTriggered: row.copyImage()
        }
        PopupMenuItem {
            objectName: "revealItem"
            text: qsTr("Show in Folder")
            onTriggered: row.showInFolder()
        }
        PopupMenuItem {
            objectName: "restoreItem"
            text: row.restoreLabel
            onTriggered: row.undo()
        }
    }
}
