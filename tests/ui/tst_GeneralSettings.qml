import QtQuick
import QtTest
import Velmora
import VelmoraTest

// The General tab against the real application state, seeded with 12,345 compressed images and
// one recent item: statistics and their reset, the update line, the login item, the version.
Item {
    id: root
    width: 760
    height: 560

    Component {
        id: viewComponent
        GeneralSettingsView {
            anchors.fill: parent
        }
    }

    Component {
        id: settingsComponent
        SettingsView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "GeneralSettings"
        when: windowShown

        function makeView() {
            return createTemporaryObject(viewComponent, root)
        }

        function test_countIsPlainDigits() {
            const view = makeView()
            compare(findChild(view, "imagesCompressed").text, "12345")
            compare(findChild(view, "storageSaved").text, "48.2 MB")
        }

        function test_versionAndWebsite() {
            const view = makeView()
            compare(findChild(view, "version").text, Desktop.version + " (" + Desktop.build + ")")
            compare(findChild(view, "websiteLink").text, "velmora.app")
        }

        function test_resetAsksAndOnlyResetClears() {
            const view = makeView()
            const dialog = findChild(view, "resetDialog")
            const button = findChild(view, "resetButton")

            // Cancel, then Escape: both leave everything as it was.
            mouseClick(button)
            tryVerify(() => dialog.opened)
            compare(dialog.title, "Reset statistics and recent activity?")
            mouseClick(findChild(dialog, "cancelResetButton"))
            tryVerify(() => !dialog.visible)
            verify(!view.confirmReset)
            button.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => dialog.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
            verify(!view.confirmReset)
            compare(AppState.stats.totalImages, 12345)
            compare(AppState.activity.length, 1)

            mouseClick(button)
            tryVerify(() => dialog.opened)
            mouseClick(findChild(dialog, "confirmResetButton"))
            tryVerify(() => !dialog.visible)
            verify(!view.confirmReset)
            compare(AppState.stats.totalImages, 0)
            compare(AppState.stats.totalBytesSaved, 0)
            compare(AppState.activity.length, 0)
            compare(findChild(view, "imagesCompressed").text, "0")
            const stored = UiTestSupport.storedJSON("stats.json")
            compare(stored.totalImages, 0)
        }

        function test_updateLineWithAndWithoutAPendingVersion() {
            const view = makeView()
            const status = findChild(view, "updateStatus")
            const check = findChild(view, "checkButton")
            compare(status.text, "Velmora checks once a day.")
            verify(!check.enabled)
            UiTestSupport.offerUpdate("2.4.0")
            tryCompare(status, "text", "Velmora 2.4.0 is available.", 5000)
            tryVerify(() => check.enabled)
        }

        function test_launchAtLoginToggle() {
            const settings = createTemporaryObject(settingsComponent, root)
            WindowManager.navigation.tab = "general"
            const toggle = findChild(settings, "loginSwitch")
            verify(!toggle.checked)

            mouseClick(toggle)
            verify(toggle.checked)
            verify(Desktop.isLaunchAtLoginEnabled())
            mouseClick(toggle)
            verify(!toggle.checked)
            verify(!Desktop.isLaunchAtLoginEnabled())

            // Registered behind the window's back: the tab shows it the next time it is shown.
            WindowManager.navigation.tab = "folders"
            verify(Desktop.setLaunchAtLogin(true))
            WindowManager.navigation.tab = "general"
            verify(toggle.checked)
            verify(Desktop.setLaunchAtLogin(false))
            WindowManager.navigation.tab = "folders"
            WindowManager.navigation.tab = "general"
            verify(!toggle.checked)

            // A change that fails flips the toggle back to what is registered.
            UiTestSupport.breakLaunchAtLogin()
            mouseClick(toggle)
            verify(!toggle.checked)
            verify(!findChild(settings, "generalView").launchAtLogin)
            verify(!Desktop.isLaunchAtLoginEnabled())
        }
    }
}
