import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The update service's window content: the brand tile beside the answer to the check and what it
// means; "Later" and "Download" for a release to download, otherwise "OK". Return presses the
// default button (Download, or OK); Escape, like Later, closes the window.
DesktopPane {
    id: view

    // The UpdateWindow the view lives in: its texts, download() and close().
    required property var updateWindow

    implicitWidth: 420
    implicitHeight: layout.implicitHeight + 2 * 20

    focus: true
    Keys.onReturnPressed: defaultButton.clicked()
    Keys.onEnterPressed: defaultButton.clicked()

    ColumnLayout {
        id: layout
        x: 20
        y: 20
        width: view.width - 2 * 20
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            BrandTile {
                size: 48
                Layout.alignment: Qt.AlignTop
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6

                Text {
                    objectName: "message"
                    Layout.fillWidth: true
                    text: view.updateWindow.message
                    textFormat: Text.PlainText
                    font: Theme.headline
                    color: Theme.primary
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    objectName: "informativeText"
                    Layout.fillWidth: true
                    text: view.updateWindow.informativeText
                    textFormat: Text.PlainText
                    font: Theme.body
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            PushButton {
                objectName: "laterButton"
                visible: view.updateWindow.offersDownload
                text: qsTr("Later")
                onClicked: view.updateWindow.close()
            }
            PushButton {
                id: defaultButton
                objectName: view.updateWindow.offersDownload ? "downloadButton" : "okButton"
                prominent: true
                text: view.updateWindow.offersDownload ? qsTr("Download") : qsTr("OK")
                onClicked: view.updateWindow.offersDownload ? view.updateWindow.download()
                                                            : view.updateWindow.close()
            }
        }
    }
}
