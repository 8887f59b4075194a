import QtQuick
import QtTest
import Velmora
import VelmoraTest

// The Folders tab against the real application state: the sidebar, adding and removing folders,
// the rows' status and the editor that follows the selection.
Item {
    id: root
    width: 760
    height: 520

    Component {
        id: viewComponent
        FoldersSettingsView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "FoldersSettings"
        when: windowShown

        function initTestCase() {
            UiTestSupport.startAppState()
        }

        // Every test starts without folders, unpaused.
        function init() {
            for (const rule of AppState.config.rules)
                AppState.removeRule(rule.id)
            AppState.resume()
            compare(AppState.config.rules.length, 0)
        }

        function makeView() {
            return createTemporaryObject(viewComponent, root)
        }

        function rowFor(view, id) {
            const rows = []
            const search = item => {
                const children = item.children || []
                for (let i = 0; i < children.length; ++i) {
                    if (children[i].objectName === "folderRow" && children[i].rule.id === id)
                        rows.push(children[i])
                    search(children[i])
                }
            }
            search(view)
            return rows[0]
        }

        function addFolderThroughButton(view, path) {
            UiTestSupport.answerFolderChoice(path)
            mouseClick(findChild(view, "addButton"))
        }

        function storedConfig() {
            return UiTestSupport.storedJSON("config.json")
        }

        function test_withoutFoldersQuickDropIsSelected() {
            const view = makeView()
            compare(view.selection, "quickDrop")
            verify(findChild(view, "noFolders").visible)
            compare(findChild(view, "noFolders").text, "No folders yet")
            verify(!findChild(view, "removeButton").enabled)
            const editor = findChild(view, "detail").item
            compare(editor.kind, RuleDraft.QuickDrop)
            compare(findChild(editor, "title").text, "Quick Drop")
        }

        function test_firstFolderIsSelectedInitially() {
            const first = UiTestSupport.temporaryFolder()
            AppState.addRule(RuleChoices.newFolderRule(first))
            AppState.addRule(RuleChoices.newFolderRule(UiTestSupport.temporaryFolder()))
            const view = makeView()
            compare(view.selection, AppState.config.rules[0].id)
            verify(findChild(view, "removeButton").enabled)
            verify(!findChild(view, "noFolders").visible)
        }

        function test_addedFolderStartsWithTheDefaultRule() {
            const view = makeView()
            const folder = UiTestSupport.temporaryFolder()
            addFolderThroughButton(view, folder)
            compare(AppState.config.rules.length, 1)
            const rule = AppState.config.rules[0]
            compare(view.selection, rule.id)
            compare(findChild(view, "detail").item.ruleID, rule.id)
            compare(rule.path, folder)
            verify(rule.isEnabled)
            compare(rule.formats.slice().sort(), ["heic", "jpeg", "png", "tiff", "webp"])
            compare(rule.minimumFileSizeKB, 150)
            compare(rule.ignorePatterns, "*-min*, *no-velm*")
            verify(!rule.watchSubfolders)
            compare(rule.preset, "balanced")
            compare(rule.outputFormat, "keepOriginal")
            compare(rule.maxDimensions, "original")
            verify(rule.stripMetadata)
            compare(rule.outputBehavior, "suffix")
            verify(!rule.copyToClipboard)
            verify(!rule.notifyOnCompletion)
            compare(rule.id.length, 36)
            // Stored at once, all fourteen keys.
            compare(Object.keys(storedConfig().rules[0]).length, 14)
        }

        function test_addingAFolderAgainSelectsIt() {
            const view = makeView()
            const folder = UiTestSupport.temporaryFolder()
            addFolderThroughButton(view, folder)
            const id = AppState.config.rules[0].id
            view.selection = "quickDrop"
            addFolderThroughButton(view, folder)
            compare(AppState.config.rules.length, 1)
            compare(view.selection, id)

            // A cancelled chooser changes nothing.
            addFolderThroughButton(view, "")
            compare(AppState.config.rules.length, 1)
            compare(view.selection, id)
        }

        function test_emptyStateAddsAFolder() {
            const view = makeView()
            const folder = UiTestSupport.temporaryFolder()
            AppState.addRule(RuleChoices.newFolderRule(folder))
            view.selection = AppState.config.rules[0].id
            // The selected rule goes elsewhere: the pane falls back to the empty state.
            AppState.removeRule(view.selection)
            const empty = findChild(view, "detail").item
            compare(empty.objectName, "emptyState")
            const second = UiTestSupport.temporaryFolder()
            UiTestSupport.answerFolderChoice(second)
            mouseClick(findChild(empty, "addFolderButton"))
            compare(AppState.config.rules.length, 1)
            compare(AppState.config.rules[0].path, second)
            compare(view.selection, AppState.config.rules[0].id)
        }

        function test_removingTheOnlyFolderSelectsQuickDrop() {
            const view = makeView()
            addFolderThroughButton(view, UiTestSupport.temporaryFolder())
            mouseClick(findChild(view, "removeButton"))
            compare(AppState.config.rules.length, 0)
            compare(view.selection, "quickDrop")
            verify(!findChild(view, "removeButton").enabled)
            compare(storedConfig().rules.length, 0)
        }

        function test_removingSelectsTheFirstFolderLeft() {
            const view = makeView()
            const folders = [UiTestSupport.temporaryFolder(), UiTestSupport.temporaryFolder(),
                             UiTestSupport.temporaryFolder()]
            for (const folder of folders)
                addFolderThroughButton(view, folder)
            compare(view.selection, AppState.config.rules[2].id)
            mouseClick(findChild(view, "removeButton"))
            compare(AppState.config.rules.map(rule => rule.path), folders.slice(0, 2))
            compare(view.selection, AppState.config.rules[0].id)
        }

        function test_rowStatus_data() {
            return [
                { tag: "new folder", enabled: true, missing: false, paused: false,
                  subtitle: "Watching", orange: false, accent: true },
                { tag: "new folder while paused", enabled: true, missing: false, paused: true,
                  subtitle: "Paused", orange: false, accent: true },
                { tag: "disabled", enabled: false, missing: false, paused: false,
                  subtitle: "Off", orange: false, accent: false },
                { tag: "disabled and missing", enabled: false, missing: true, paused: false,
                  subtitle: "Off", orange: false, accent: false },
                { tag: "missing folder", enabled: true, missing: true, paused: false,
                  subtitle: "Folder unavailable", orange: true, accent: true },
            ]
        }

        function test_rowStatus(data) {
            const view = makeView()
            const folder = UiTestSupport.temporaryFolder() + (data.missing ? "/gone" : "")
            addFolderThroughButton(view, folder)
            const id = AppState.config.rules[0].id
            if (!data.enabled) {
                // From the keyboard (the same spot was clicked a moment ago, by the previous row).
                findChild(findChild(view, "detail").item, "enabledSwitch").forceActiveFocus()
                keyClick(Qt.Key_Space)
                verify(!AppState.config.rules[0].isEnabled)
            }
            if (data.paused)
                AppState.pause()
            const row = rowFor(view, id)
            const subtitle = findChild(row, "subtitle")
            tryCompare(subtitle, "text", data.subtitle)
            // The answer of the rule application that made it unavailable (or not) is in.
            wait(200)
            compare(subtitle.text, data.subtitle)
            compare(Qt.colorEqual(subtitle.color, Theme.orange), data.orange)
            compare(Qt.colorEqual(row.symbolColor, Theme.accent), data.accent)
            compare(Qt.colorEqual(row.symbolColor, Theme.secondary), !data.accent)
        }

        function test_anotherSelectionBuildsAFreshEditor() {
            const view = makeView()
            addFolderThroughButton(view, UiTestSupport.temporaryFolder())
            addFolderThroughButton(view, UiTestSupport.temporaryFolder())
            const [first, second] = AppState.config.rules
            view.selection = first.id
            const editor = findChild(view, "detail").item
            compare(editor.ruleID, first.id)
            // Editing keeps the editor (and its focus).
            mouseClick(findChild(editor, "subfoldersSwitch"))
            verify(AppState.config.rules[0].watchSubfolders)
            compare(findChild(view, "detail").item, editor)

            // The keyboard moves through the list: down to the second folder, then Quick Drop.
            const list = findChild(view, "sidebarList")
            list.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(view.selection, second.id)
            const secondEditor = findChild(view, "detail").item
            verify(secondEditor !== editor)
            compare(secondEditor.ruleID, second.id)
            verify(!secondEditor.draft.watchSubfolders)
            keyClick(Qt.Key_Down)
            compare(view.selection, "quickDrop")
            keyClick(Qt.Key_Down)
            compare(view.selection, "quickDrop")
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(view.selection, first.id)
        }
    }
}
