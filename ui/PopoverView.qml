import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The popover under the tray icon: who Velmora is and whether it is watching, the pause control
// and the settings menu; a banner for an available update; the drop strip; the savings card; the
// current notice; the recent results. 348 points wide; as tall as its content (the popover window
// takes its height from implicitHeight).
DesktopPane {
    id: popover

    readonly property bool isPaused: AppState.config.isPaused
    // Under a tray icon the popover floats over other windows: a hairline edge sets it apart from
    // whatever lies beneath (window managers draw no frame or shadow around it).
    property bool isFloating: false

    implicitWidth: 348
    implicitHeight: content.implicitHeight + 2 * 14

    background: Rectangle {
        color: Theme.window
        border.width: popover.isFloating ? 1 : 0
        border.color: Theme.withOpacity(Theme.primary, Theme.isDark ? 0.28 : 0.2)
    }

    // A menu item with its text in the desktop's colours, dimmed when disabled (in Qt 6.4 an item
    // does not take the disabled colours from its menu, and once it sets one group it stops
    // inheriting the others).
    component ButtonMenuItem: MenuItem {
        palette.active.text: Theme.palette.text
        palette.inactive.text: Theme.palette.text
        palette.disabled.text: Theme.withOpacity(Theme.palette.text, 0.4)
    }

    // A borderless button that shows a symbol and opens its menu under itself.
    component MenuButton: ToolButton {
        id: button

        property string symbol
        property string tooltip
        required property Menu menu

        implicitWidth: 26
        implicitHeight: 26
        padding: 0
        focusPolicy: Qt.TabFocus
        Accessible.name: tooltip
        Accessible.role: Accessible.ButtonMenu
        ToolTip.visible: hovered && !menu.visible
        ToolTip.delay: 700
        ToolTip.text: tooltip
        down: pressed || menu.visible
        onClicked: menu.visible ? menu.close() : menu.open()

        background: Rectangle {
            radius: 6
            color: Theme.withOpacity(Theme.primary, button.down ? 0.12 : button.hovered ? 0.07 : 0)
            border.width: button.visualFocus ? 1 : 0
            border.color: Theme.accent
        }

        contentItem: Item {
            Symbol {
                anchors.centerIn: parent
                name: button.symbol
                size: 14
                color: button.hovered || button.down ? Theme.primary : Theme.secondary
            }
        }
    }

    // Menus open under their button, right edges aligned, and stay inside the popover.
    component ButtonMenu: Menu {
        margins: 6
        topPadding: 4
        bottomPadding: 4
        y: parent ? parent.height + 2 : 0
        x: parent ? parent.width - width : 0

        // Raised a little from the popover in a dark palette, where the style's border vanishes.
        background: Rectangle {
            implicitWidth: 200
            radius: 6
            color: Theme.isDark ? Qt.lighter(Theme.window, 1.3) : Theme.base
            border.width: 1
            border.color: Theme.withOpacity(Theme.primary, Theme.isDark ? 0.18 : 0.16)
        }
    }

    ColumnLayout {
        id: content

        x: 14
        y: 14
        width: popover.width - 2 * 14
        spacing: 12

        RowLayout {
            id: header

            Layout.fillWidth: true
            spacing: 10

            BrandTile {
                size: 30
            }

            ColumnLayout {
                spacing: 1

                Text {
                    text: qsTr("Velmora")
                    color: Theme.primary
                    font: Theme.headline
                    Accessible.role: Accessible.Heading
                }

                RowLayout {
                    spacing: 5

                    Rectangle {
                        objectName: "statusDot"
                        implicitWidth: 6
                        implicitHeight: 6
                        radius: 3
                        color: popover.isPaused ? Theme.orange : Theme.green
                    }

                    Text {
                        objectName: "statusText"
                        text: AppState.statusText
                        color: Theme.secondary
                        font: Theme.caption
                    }
                }
            }

            Item {
                Layout.fillWidth: true
            }

            // A small push button: the symbol and "Resume".
            AbstractButton {
                id: resumeButton

                objectName: "resumeButton"
                visible: popover.isPaused
                leftPadding: 8
                rightPadding: 9
                topPadding: 4
                bottomPadding: 4
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Resume")
                ToolTip.visible: hovered
                ToolTip.delay: 700
                ToolTip.text: qsTr("Resume watching")
                onClicked: AppState.resume()

                background: Rectangle {
                    radius: 5
                    color: Theme.withOpacity(Theme.primary,
                                             resumeButton.pressed ? 0.16 : resumeButton.hovered ? 0.11 : 0.07)
                    border.width: 1
                    border.color: resumeButton.visualFocus ? Theme.accent : Theme.withOpacity(Theme.primary, 0.12)
                }

                contentItem: Row {
                    spacing: 4

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "play.fill"
                        size: 9
                        color: Theme.primary
                    }

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: resumeButton.Accessible.name
                        color: Theme.primary
                        font: Theme.weighted(Theme.caption, Font.Medium)
                    }
                }
            }

            MenuButton {
                objectName: "pauseButton"
                visible: !popover.isPaused
                symbol: "pause.fill"
                tooltip: qsTr("Pause watching")
                menu: pauseMenu

                ButtonMenu {
                    id: pauseMenu

                    objectName: "pauseMenu"

                    ButtonMenuItem {
                        text: qsTr("Pause for 1 Hour")
                        onTriggered: AppState.pauseForOneHour()
                    }
                    ButtonMenuItem {
                        text: qsTr("Pause Until Tomorrow")
                        onTriggered: AppState.pauseUntilTomorrow()
                    }
                    ButtonMenuItem {
                        text: qsTr("Pause Until I Resume")
                        onTriggered: AppState.pause()
                    }
                }
            }

            MenuButton {
                objectName: "settingsButton"
                symbol: "gearshape.fill"
                tooltip: qsTr("Settings")
                menu: settingsMenu

                ButtonMenu {
                    id: settingsMenu

                    objectName: "settingsMenu"
                    // A build without an update feed never checks: no item for it.
                    Component.onCompleted: if (!UpdateController.hasFeed) removeItem(checkForUpdatesItem)

                    ButtonMenuItem {
                        text: qsTr("Settings…")
                        onTriggered: WindowManager.openSettingsFromMenu()
                    }
                    ButtonMenuItem {
                        id: checkForUpdatesItem
                        text: qsTr("Check for Updates…")
                        enabled: UpdateController.canCheck
                        onTriggered: UpdateController.checkForUpdates()
                    }
                    MenuSeparator {}
                    ButtonMenuItem {
                        text: qsTr("Quit Velmora")
                        onTriggered: Qt.quit()
                    }
                }
            }
        }

        UpdateBanner {
            objectName: "updateBanner"
            Layout.fillWidth: true
            visible: UpdateController.pendingVersion !== ""
            version: UpdateController.pendingVersion
        }

        DropZone {
            objectName: "dropZone"
            Layout.fillWidth: true
        }

        HeroCard {
            objectName: "heroCard"
            Layout.fillWidth: true
        }

        NoticeBanner {
            objectName: "noticeBanner"
            Layout.fillWidth: true
            visible: notice !== null
            notice: AppState.notice ?? null
        }

        ActivityFeed {
            objectName: "activityFeed"
            Layout.fillWidth: true
        }
    }
}
