import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The popover under the tray icon: who Velmora is and whether it is watching, the pause control
// and the settings menu; a banner for an available update; the drop strip; the savings card; the
// current notice; the recent results. 348 points wide; as tall as its content (the popover window
// takes its height from implicitHeight). Escape closes a floating popover.
DesktopPane {
    id: popover

    readonly property bool isPaused: AppState.config.isPaused
    // Under a tray icon the popover floats over other windows: a hairline edge sets it apart from
    // whatever lies beneath (window managers draw no frame or shadow around it), and Escape closes
    // it as any transient popover.
    property bool isFloating: false

    // The enabled rules whose folder could not be watched; when that is every one of them, nothing
    // is watched for a reason the header says.
    readonly property var enabledRules: AppState.config.rules.filter(rule => rule.isEnabled)
    readonly property int unavailableCount: enabledRules.filter(
        rule => AppState.unavailableRuleIDs.indexOf(rule.id) >= 0).length
    readonly property bool everyFolderUnavailable: !isPaused && enabledRules.length > 0
                                                   && unavailableCount === enabledRules.length
    readonly property bool isWarning: isPaused || everyFolderUnavailable

    implicitWidth: 348
    implicitHeight: content.implicitHeight + 2 * 14

    // The popover opens with nothing focused, so Tab starts at the first control; Escape reaches it
    // from wherever the focus is.
    focus: true
    Keys.onEscapePressed: event => {
        if (popover.isFloating && popover.Window.window)
            popover.Window.window.hide()
        else
            event.accepted = false
    }
    Connections {
        target: popover.Window.window
        function onVisibleChanged() {
            if (popover.Window.window.visible)
                popover.forceActiveFocus()
        }
    }

    background: Rectangle {
        color: Theme.window
        border.width: popover.isFloating ? 1 : 0
        border.color: Theme.withOpacity(Theme.primary, Theme.isDark ? 0.28 : 0.2)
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
        ToolTip.delay: Theme.toolTipDelay
        ToolTip.text: tooltip
        down: pressed || menu.visible
        onClicked: menu.visible ? menu.close() : menu.open()

        background: Rectangle {
            radius: Theme.radius.small
            color: Theme.withOpacity(Theme.primary, button.down ? 0.12 : button.hovered ? 0.07 : 0)

            FocusRing {
                shown: button.visualFocus
            }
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
    component ButtonMenu: PopupMenu {
        y: parent ? parent.height + 2 : 0
        x: parent ? parent.width - width : 0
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
                Layout.fillWidth: true

                Text {
                    text: qsTr("Velmora")
                    textFormat: Text.PlainText
                    color: Theme.primary
                    font: Theme.headline
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                RowLayout {
                    spacing: 5
                    Layout.fillWidth: true

                    Rectangle {
                        objectName: "statusDot"
                        implicitWidth: 6
                        implicitHeight: 6
                        radius: width / 2
                        color: popover.isWarning ? Theme.orange : Theme.green
                    }

                    Text {
                        objectName: "statusText"
                        Layout.fillWidth: true
                        text: AppState.statusText
                        textFormat: Text.PlainText
                        color: Theme.secondary
                        font: Theme.caption
                        elide: Text.ElideRight
                    }
                }

                // Why nothing is watched although folders are chosen.
                Text {
                    objectName: "statusReason"
                    visible: popover.everyFolderUnavailable
                    Layout.fillWidth: true
                    leftPadding: 11
                    text: popover.enabledRules.length === 1
                          ? qsTr("The watched folder is missing or can't be read.")
                          : qsTr("All %1 watched folders are missing or can't be read.").arg(popover.enabledRules.length)
                    textFormat: Text.PlainText
                    color: Theme.secondary
                    font: Theme.caption
                    wrapMode: Text.Wrap
                }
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
                ToolTip.delay: Theme.toolTipDelay
                ToolTip.text: qsTr("Resume watching")
                onClicked: AppState.resume()

                background: Rectangle {
                    radius: Theme.radius.small
                    color: Theme.withOpacity(Theme.primary,
                                             resumeButton.pressed ? 0.16 : resumeButton.hovered ? 0.11 : 0.07)
                    border.width: 1
                    border.color: Theme.withOpacity(Theme.primary, 0.12)

                    FocusRing {
                        shown: resumeButton.visualFocus
                    }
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
                        textFormat: Text.PlainText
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

                    PopupMenuItem {
                        text: qsTr("Pause for 1 Hour")
                        onTriggered: AppState.pauseForOneHour()
                    }
                    PopupMenuItem {
                        text: qsTr("Pause Until Tomorrow")
                        onTriggered: AppState.pauseUntilTomorrow()
                    }
                    PopupMenuItem {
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

                    PopupMenuItem {
                        text: qsTr("Settings…")
                        onTriggered: WindowManager.openSettingsFromMenu()
                    }
                    PopupMenuItem {
                        id: checkForUpdatesItem
                        text: qsTr("Check for Updates…")
                        enabled: UpdateController.canCheck
                        onTriggered: UpdateController.checkForUpdates()
                    }
                    MenuSeparator {}
                    PopupMenuItem {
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
