import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// A watched folder in the settings sidebar: its folder symbol (accent while the rule is on), its
// name and a one-line status - "Off", "Folder unavailable" (orange), "Paused" or "Watching".
SidebarItem {
    id: row

    // A copy of the rule shown.
    property var rule

    readonly property bool isUnavailable: AppState.unavailableRuleIDs.indexOf(rule.id) >= 0
    readonly property string subtitle: !rule.isEnabled ? qsTr("Off")
                                     : isUnavailable ? qsTr("Folder unavailable")
                                     : AppState.config.isPaused ? qsTr("Paused")
                                     : qsTr("Watching")
    readonly property color subtitleColor: rule.isEnabled && isUnavailable ? Theme.orange : Theme.secondary
    readonly property color symbolColor: rule.isEnabled ? Theme.accent : Theme.secondary

    Accessible.role: Accessible.ListItem
    Accessible.name: rule.displayName + ", " + subtitle
    Accessible.selected: selected

    RowLayout {
        width: parent.width
        spacing: 8

        Symbol {
            name: "folder.fill"
            color: row.symbolColor
            size: 18
        }

        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.bottomMargin: 2

            Label {
                Layout.fillWidth: true
                text: row.rule.displayName
                textFormat: Text.PlainText
                font: Theme.body
                color: Theme.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                font: Theme.caption
                color: row.subtitleColor
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
