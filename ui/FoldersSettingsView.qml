import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The Folders tab: the sidebar with the watched folders and the Quick Drop rule, the buttons that
// add and remove folders, and the rule editor of the selected entry.
Item {
    id: root

    // The selected entry (what the sidebar's list is tagged with): "" for none, "quickDrop" for the
    // Quick Drop rule, otherwise the id of a watched folder's rule. It is also the identity of the
    // editor on the right: another selection builds a fresh editor.
    property string selection: ""

    readonly property string quickDropSelection: "quickDrop"
    readonly property var rules: AppState.config.rules
    readonly property bool selectionIsRule: selection !== "" && selection !== quickDropSelection
    // What the detail pane shows: the selection, or "" (the empty state) when nothing is selected
    // or the selected rule is gone.
    readonly property string editorIdentity: selection === quickDropSelection ? selection
                                           : selectionIsRule && ruleIndex(selection) >= 0 ? selection
                                           : ""

    implicitWidth: 760
    implicitHeight: 520

    function ruleIndex(id) {
        return rules.findIndex(rule => rule.id === id)
    }

    // The entries in sidebar order, for moving through them with the keyboard.
    function entries() {
        return rules.map(rule => rule.id).concat([quickDropSelection])
    }

    // When the tab shows without a selection: the first folder, or Quick Drop when there is none.
    function selectInitial() {
        if (selection === "")
            selection = rules.length > 0 ? rules[0].id : quickDropSelection
    }

    function selectFirstLeft() {
        selection = rules.length > 0 ? rules[0].id : quickDropSelection
    }

    // Asks for a folder; one that is already watched (the same path) is selected instead of being
    // added twice. A new folder starts with the default rule.
    function addFolder() {
        const path = FolderAccess.chooseFolder()
        if (path === "")
            return
        const existing = rules.find(rule => rule.path === path)
        if (existing) {
            selection = existing.id
            return
        }
        const rule = RuleChoices.newFolderRule(path)
        AppState.addRule(rule)
        selection = rule.id
    }

    // Stops watching the selected folder at once, without asking.
    function removeFolder() {
        if (!selectionIsRule)
            return
        AppState.removeRule(selection)
        selectFirstLeft()
    }

    onVisibleChanged: if (visible) selectInitial()
    Component.onCompleted: {
        if (visible)
            selectInitial()
        rebuildDetail()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The sidebar.
        Rectangle {
            Layout.preferredWidth: 230
            Layout.fillHeight: true
            color: Theme.sidebar

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                FocusScope {
                    id: sidebarList
                    objectName: "sidebarList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    activeFocusOnTab: true
                    Accessible.role: Accessible.List
                    Accessible.name: qsTr("Folders")
                    // The focus ring shows on the selected entry, once the keyboard is used: a click
                    // on an entry gives the list the focus without it.
                    property bool focusedByClick: false
                    readonly property bool showsFocus: activeFocus && !focusedByClick
                    function focusByClick() {
                        forceActiveFocus()
                        focusedByClick = true
                    }
                    onActiveFocusChanged: if (!activeFocus) focusedByClick = false

                    function move(step) {
                        focusedByClick = false
                        const all = root.entries()
                        const index = all.indexOf(root.selection)
                        const next = index < 0 ? 0 : Math.max(0, Math.min(all.length - 1, index + step))
                        root.selection = all[next]
                    }

                    Keys.onUpPressed: move(-1)
                    Keys.onDownPressed: move(1)

                    ScrollView {
                        id: sidebarScroll
                        anchors.fill: parent
                        contentWidth: availableWidth
                        clip: true

                        Column {
                            width: sidebarScroll.availableWidth
                            topPadding: 8
                            bottomPadding: 8

                            SidebarHeader {
                                text: qsTr("Watched Folders")
                            }

                            Repeater {
                                model: root.rules
                                delegate: FolderRow {
                                    required property var modelData
                                    objectName: "folderRow"
                                    rule: modelData
                                    selected: root.selection === modelData.id
                                    listHasFocus: sidebarList.showsFocus
                                    onClicked: {
                                        root.selection = modelData.id
                                        sidebarList.focusByClick()
                                    }
                                }
                            }

                            Label {
                                objectName: "noFolders"
                                visible: root.rules.length === 0
                                leftPadding: 16
                                topPadding: 4
                                bottomPadding: 4
                                text: qsTr("No folders yet")
                                textFormat: Text.PlainText
                                font: Theme.body
                                color: Theme.tertiary
                            }

                            SidebarHeader {
                                text: qsTr("Manual")
                                topPadding: 14
                            }

                            SidebarItem {
                                objectName: "quickDropEntry"
                                selected: root.selection === root.quickDropSelection
                                listHasFocus: sidebarList.showsFocus
                                Accessible.role: Accessible.ListItem
                                Accessible.name: qsTr("Quick Drop")
                                onClicked: {
                                    root.selection = root.quickDropSelection
                                    sidebarList.focusByClick()
                                }

                                RowLayout {
                                    width: parent.width
                                    spacing: 8
                                    Symbol {
                                        name: "arrow.down.doc"
                                        color: Theme.accent
                                        size: 18
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        Layout.topMargin: 3
                                        Layout.bottomMargin: 3
                                        text: qsTr("Quick Drop")
                                        textFormat: Text.PlainText
                                        font: Theme.body
                                        color: Theme.primary
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                    }
                }

                Divider {
                    Layout.fillWidth: true
                }

                // The bottom bar.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 6
                    Layout.rightMargin: 6
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    spacing: 0

                    BarButton {
                        objectName: "addButton"
                        symbol: "plus"
                        toolTip: qsTr("Watch another folder")
                        onClicked: root.addFolder()
                    }
                    BarButton {
                        objectName: "removeButton"
                        symbol: "minus"
                        toolTip: qsTr("Stop watching this folder")
                        enabled: root.selectionIsRule
                        onClicked: root.removeFolder()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
            }
        }

        Divider {
            vertical: true
            Layout.fillHeight: true
        }

        // The detail pane.
        Loader {
            id: detail
            objectName: "detail"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    // A new identity is a new editor, even where the kind of editor stays the same.
    function rebuildDetail() {
        detail.sourceComponent = undefined
        detail.sourceComponent = editorIdentity === "" ? emptyState
                               : editorIdentity === quickDropSelection ? quickDropEditor
                               : folderEditor
    }
    onEditorIdentityChanged: rebuildDetail()

    Component {
        id: folderEditor
        RuleEditor {
            kind: RuleDraft.Folder
            ruleID: root.editorIdentity
        }
    }

    Component {
        id: quickDropEditor
        RuleEditor {
            kind: RuleDraft.QuickDrop
        }
    }

    Component {
        id: emptyState
        Item {
            objectName: "emptyState"

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 64, 320)
                spacing: 8

                Symbol {
                    Layout.alignment: Qt.AlignHCenter
                    name: "folder.badge.plus"
                    color: Theme.secondary
                    size: 44
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: qsTr("No Folder Selected")
                    textFormat: Text.PlainText
                    font: Theme.weighted(Theme.title2, Font.DemiBold)
                    color: Theme.primary
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Add a folder and Velmora compresses every new image that lands in it.")
                    textFormat: Text.PlainText
                    font: Theme.body
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
                PushButton {
                    objectName: "addFolderButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 6
                    text: qsTr("Add Folder…")
                    onClicked: root.addFolder()
                }
            }
        }
    }

    component SidebarHeader: Text {
        width: parent ? parent.width : implicitWidth
        leftPadding: 16
        rightPadding: 16
        topPadding: 4
        bottomPadding: 4
        textFormat: Text.PlainText
        font: Theme.weighted(Theme.caption, Font.DemiBold)
        color: Theme.secondary
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    component Divider: Rectangle {
        property bool vertical: false
        implicitWidth: 1
        implicitHeight: 1
        color: Theme.withOpacity(Theme.primary, Theme.isDark ? 0.18 : 0.14)
    }

    component BarButton: ToolButton {
        id: barButton
        property string symbol
        property string toolTip
        implicitWidth: 28
        implicitHeight: 24
        padding: 0
        focusPolicy: Qt.TabFocus
        Accessible.name: toolTip
        background: Rectangle {
            radius: Theme.radius.small
            color: barButton.down ? Theme.selectionTint : barButton.hovered && barButton.enabled ? Theme.hoverTint : "transparent"
            FocusRing {
                shown: barButton.visualFocus
                inset: true
            }
        }
        contentItem: Item {
            Symbol {
                anchors.centerIn: parent
                name: barButton.symbol
                size: 14
                color: barButton.enabled ? Theme.primary : Theme.tertiary
            }
        }
        ToolTip.visible: hovered && toolTip !== ""
        ToolTip.text: toolTip
        ToolTip.delay: Theme.toolTipDelay
    }
}
