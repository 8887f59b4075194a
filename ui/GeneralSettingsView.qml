import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The General tab: the login item, the statistics with their reset, the update options, the
// privacy note, the version and a way back to the welcome guide.
Item {
    id: root

    // Whether the login item is registered, as the toggle shows it: read from the system each time
    // the tab shows and after a change failed.
    property bool launchAtLogin: false
    property bool confirmReset: false

    readonly property string updateStatus: UpdateController.pendingVersion === ""
                                           ? qsTr("Velmora checks once a day.")
                                           : qsTr("Velmora %1 is available.").arg(UpdateController.pendingVersion)

    implicitWidth: 760
    implicitHeight: 520

    function readLaunchAtLogin() {
        launchAtLogin = Desktop.isLaunchAtLoginEnabled()
    }

    // The toggle changed: register or unregister, and show the real state when that failed.
    function changeLaunchAtLogin(enabled) {
        launchAtLogin = enabled
        if (enabled === Desktop.isLaunchAtLoginEnabled())
            return
        if (!Desktop.setLaunchAtLogin(enabled))
            readLaunchAtLogin()
    }

    onVisibleChanged: if (visible) readLaunchAtLogin()
    Component.onCompleted: readLaunchAtLogin()

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        Column {
            id: form
            width: scroll.availableWidth
            topPadding: 14
            bottomPadding: 14
            leftPadding: 60
            rightPadding: 60
            spacing: 12

            readonly property real sectionWidth: width - leftPadding - rightPadding

            FormSection {
                width: form.sectionWidth
                footer: qsTr("Velmora only compresses images that arrive while it is running.")

                FormRow {
                    label: qsTr("Open Velmora at login")

                    FormSwitch {
                        objectName: "loginSwitch"
                        checked: root.launchAtLogin
                        Accessible.name: qsTr("Open Velmora at login")
                        onToggled: root.changeLaunchAtLogin(checked)
                    }
                }
            }

            FormSection {
                width: form.sectionWidth
                title: qsTr("Statistics")

                FormRow {
                    label: qsTr("Storage saved")

                    Label {
                        objectName: "storageSaved"
                        text: ByteFormat.string(AppState.stats.totalBytesSaved)
                        textFormat: Text.PlainText
                        font: Theme.body
                        color: Theme.secondary
                    }
                }
                FormRow {
                    label: qsTr("Images compressed")

                    Label {
                        objectName: "imagesCompressed"
                        // Plain digits, never grouped.
                        text: String(AppState.stats.totalImages)
                        textFormat: Text.PlainText
                        font: Theme.body
                        color: Theme.secondary
                    }
                }
                FormRow {
                    Item {
                        Layout.fillWidth: true
                    }
                    PushButton {
                        objectName: "resetButton"
                        text: qsTr("Reset Statistics…")
                        onClicked: root.confirmReset = true
                    }
                }
            }

            // A build without an update feed never checks: no section for it.
            FormSection {
                objectName: "updatesSection"
                width: form.sectionWidth
                visible: UpdateController.hasFeed
                title: qsTr("Updates")

                FormRow {
                    label: qsTr("Check for updates automatically")

                    FormSwitch {
                        objectName: "automaticUpdatesSwitch"
                        checked: UpdateController.checksAutomatically
                        Accessible.name: qsTr("Check for updates automatically")
                        onToggled: UpdateController.checksAutomatically = checked
                    }
                }
                FormRow {
                    Label {
                        objectName: "updateStatus"
                        Layout.fillWidth: true
                        text: root.updateStatus
                        textFormat: Text.PlainText
                        font: Theme.callout
                        color: Theme.secondary
                        elide: Text.ElideRight
                    }
                    PushButton {
                        objectName: "checkButton"
                        text: qsTr("Check for Updates…")
                        enabled: UpdateController.canCheck
                        onClicked: UpdateController.checkForUpdates()
                    }
                }
            }

            FormSection {
                width: form.sectionWidth
                title: qsTr("Privacy")

                FormRow {
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Images never leave your computer. All compression runs locally.")
                        textFormat: Text.PlainText
                        font: Theme.callout
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                    }
                }
            }

            FormSection {
                width: form.sectionWidth

                FormRow {
                    label: qsTr("Version")

                    Label {
                        objectName: "version"
                        text: Desktop.version + " (" + Desktop.build + ")"
                        textFormat: Text.PlainText
                        font: Theme.body
                        color: Theme.secondary
                    }
                }
                FormRow {
                    PushButton {
                        objectName: "welcomeButton"
                        text: qsTr("Show Welcome Guide")
                        onClicked: WindowManager.showOnboarding()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    LinkLabel {
                        objectName: "websiteLink"
                        visible: Desktop.websiteHost !== ""
                        text: Desktop.websiteHost
                        url: Desktop.websiteURL
                    }
                }
            }
        }
    }

    // Asks before the totals and the recent list go. Escape or Cancel leaves everything as it was.
    Dialog {
        id: resetDialog
        objectName: "resetDialog"
        // Inside the view, so it takes the view's palette; centred a little above the middle.
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2 - 24)
        width: Math.min(400, root.width - 80)
        modal: true
        visible: root.confirmReset
        closePolicy: Popup.CloseOnEscape
        title: qsTr("Reset statistics and recent activity?")
        padding: 20
        topPadding: 8
        bottomPadding: 4

        // Closed in any way (Escape, Cancel, Reset): the request is over.
        onClosed: root.confirmReset = false
        // Cancel first: the safe answer is the one Return gives, and Tab goes on to Reset.
        focus: true
        onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason)

        Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.45 : 0.22)
        }

        background: Item {
            // A soft shadow under the card.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -1
                anchors.topMargin: 1
                anchors.bottomMargin: -3
                radius: Theme.radius.large + 1
                color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.5 : 0.16)
            }
            Rectangle {
                anchors.fill: parent
                radius: Theme.radius.large
                color: Theme.card
                border.color: Theme.withOpacity(Theme.primary, Theme.isDark ? 0.18 : 0.12)
            }
        }

        header: Label {
            padding: 20
            bottomPadding: 0
            text: resetDialog.title
            textFormat: Text.PlainText
            font: Theme.headline
            color: Theme.primary
            wrapMode: Text.Wrap
        }

        Label {
            width: resetDialog.availableWidth
            text: qsTr("Your files are not touched, but Restore Original will no longer be available for past items.")
            textFormat: Text.PlainText
            font: Theme.body
            color: Theme.secondary
            wrapMode: Text.Wrap
        }

        footer: Item {
            implicitHeight: buttons.implicitHeight + 20 + 16

            RowLayout {
                id: buttons
                anchors {
                    left: parent.left
                    right: parent.right
                    top: parent.top
                    margins: 20
                    topMargin: 16
                }
                spacing: 8

                Item {
                    Layout.fillWidth: true
                }
                PushButton {
                    id: cancelButton
                    objectName: "cancelResetButton"
                    text: qsTr("Cancel")
                    onClicked: resetDialog.reject()
                }
                PushButton {
                    objectName: "confirmResetButton"
                    destructive: true
                    text: qsTr("Reset")
                    onClicked: {
                        AppState.resetStatistics()
                        resetDialog.accept()
                    }
                }
            }
        }
    }
}
