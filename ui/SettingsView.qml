import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The settings window's content: the Folders and General tabs, the selected one being the
// window manager's SettingsNavigation.tab (so the window reopens on the tab it showed last).
DesktopPane {
    id: root

    readonly property var navigation: WindowManager.navigation
    readonly property var tabs: ["folders", "general"]

    implicitWidth: 760
    implicitHeight: 560

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 0

        TabBar {
            id: tabBar
            objectName: "tabBar"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
            currentIndex: Math.max(0, root.tabs.indexOf(root.navigation.tab))
            onCurrentIndexChanged: root.navigation.tab = root.tabs[currentIndex]
            background: Item {}

            SettingsTabButton {
                objectName: "foldersTab"
                text: qsTr("Folders")
                symbol: "folder"
            }
            SettingsTabButton {
                objectName: "generalTab"
                text: qsTr("General")
                symbol: "gearshape"
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.withOpacity(Theme.primary, Theme.isDark ? 0.18 : 0.14)
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex

            FoldersSettingsView {
                objectName: "foldersView"
            }
            GeneralSettingsView {
                objectName: "generalView"
            }
        }
    }

    // A tab as a preferences window shows it: the symbol over its name, highlighted when selected.
    component SettingsTabButton: TabButton {
        id: tab
        property string symbol
        width: implicitWidth
        implicitWidth: Math.max(84, tabLabel.implicitWidth + 28)
        padding: 6
        Accessible.name: text
        focusPolicy: Qt.StrongFocus
        contentItem: Column {
            spacing: 3
            Symbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: tab.symbol
                size: 22
                color: tab.checked ? Theme.accent : Theme.secondary
            }
            Label {
                id: tabLabel
                anchors.horizontalCenter: parent.horizontalCenter
                text: tab.text
                textFormat: Text.PlainText
                font: Theme.callout
                color: tab.checked ? Theme.primary : Theme.secondary
            }
        }
        background: Rectangle {
            radius: Theme.radius.small
            color: tab.checked ? Theme.selectionTint : tab.hovered ? Theme.hoverTint : "transparent"

            FocusRing {
                shown: tab.visualFocus
            }
        }
    }
}
