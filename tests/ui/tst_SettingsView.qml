import QtQuick
import QtTest
import Velmora
import VelmoraTest

// The whole settings window's content: its tabs follow the window manager's navigation, and an
// edit made in the editor is stored in config.json and applied to the running watchers.
Item {
    id: root
    width: 760
    height: 560

    Component {
        id: settingsComponent
        SettingsView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "SettingsView"
        when: windowShown

        function test_tabsFollowTheNavigation() {
            WindowManager.navigation.tab = "folders"
            const view = createTemporaryObject(settingsComponent, root)
            const tabs = findChild(view, "tabBar")
            compare(tabs.currentIndex, 0)
            verify(findChild(view, "foldersView").visible)
            mouseClick(findChild(view, "generalTab"))
            compare(WindowManager.navigation.tab, "general")
            verify(findChild(view, "generalView").visible)
            verify(!findChild(view, "foldersView").visible)
            WindowManager.navigation.tab = "folders"
            compare(tabs.currentIndex, 0)
            verify(findChild(view, "foldersView").visible)
        }

        // The window manager's settings window hosts the view, on the tab asked for, and a new
        // window (after closing) comes back on the tab shown last.
        function test_windowManagerHostsTheView() {
            UiTestSupport.hostWindows(root)
            WindowManager.showSettings("general")
            const view = UiTestSupport.settingsWindowContent()
            verify(view)
            compare(view.width, 760)
            compare(view.height, 560)
            verify(findChild(view, "generalView").visible)
            compare(findChild(view, "imagesCompressed").text, String(AppState.stats.totalImages))
            mouseClick(findChild(view, "foldersTab"))
            compare(WindowManager.navigation.tab, "folders")
            view.Window.window.close()
            tryVerify(() => UiTestSupport.settingsWindowContent() === null)
            WindowManager.openSettingsFromMenu()
            const reopened = UiTestSupport.settingsWindowContent()
            verify(reopened && reopened !== view)
            verify(findChild(reopened, "foldersView").visible)
            reopened.Window.window.close()
        }

        function test_anEditReachesTheFileAndThePipeline() {
            UiTestSupport.startAppState()
            WindowManager.navigation.tab = "folders"
            const view = createTemporaryObject(settingsComponent, root)
            const folder = UiTestSupport.temporaryFolder()
            UiTestSupport.answerFolderChoice(folder)
            mouseClick(findChild(view, "addButton"))
            const rule = AppState.config.rules[0]
            compare(rule.path, folder)

            // The test image is far below 150 KB: lower the threshold to 0 in the editor.
            const editor = findChild(view, "detail").item
            compare(editor.ruleID, rule.id)
            const field = findChild(editor, "minimumSizeField")
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_Tab)
            const stored = UiTestSupport.storedJSON("config.json")
            compare(stored.rules.length, 1)
            compare(stored.rules[0].id, rule.id)
            compare(stored.rules[0].minimumFileSizeKB, 0)
            compare(stored.rules[0].path, folder)

            // About 77 KB: only compressed because of the edit.
            verify(UiTestSupport.writeUncompressedImage(folder + "/Shot.png", 160, 120))
            tryVerify(() => UiTestSupport.exists(folder + "/Shot-min.png"), 20000)
            tryVerify(() => AppState.activity.length > 0 && AppState.activity[0].originalPath === folder + "/Shot.png")
            compare(AppState.activity[0].ruleID, rule.id)
            verify(UiTestSupport.exists(folder + "/Shot.png"))
        }
    }
}
