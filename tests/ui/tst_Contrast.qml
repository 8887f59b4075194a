import QtQuick
import QtQuick.Controls
import QtTest
import Velmora
import VelmoraTest

// WCAG 2.1 AA in every view, in a light and a dark palette of our own and in Adwaita and
// Adwaita-Dark: no text under 4.5:1 (3:1 when large), no symbol under 3:1 against what it is drawn
// on, computed from the colours the items use (UiTestSupport.contrastFailures), in the states that
// change colours: hovered and focused rows, a targeted drop strip, warnings, dialogs.
// The views stand on a window-coloured pane, as in their windows.
DesktopPane {
    id: root
    width: 800
    height: 900

    Component {
        id: popover
        PopoverView {
            width: 348
        }
    }
    Component {
        id: settings
        SettingsView {
            width: 760
            height: 560
        }
    }
    Component {
        id: general
        GeneralSettingsView {
            width: 760
            height: 560
        }
    }
    Component {
        id: editor
        RuleEditor {
            width: 530
            height: 900
        }
    }
    Component {
        id: onboarding
        OnboardingView {
            width: 560
            height: 520
        }
    }
    Component {
        id: about
        AboutView {}
    }
    Component {
        id: update
        UpdateView {
            updateWindow: QtObject {
                property string message: "Velmora 2.0.0 is available."
                property string informativeText: "You have version 1.0. The download page opens in your browser."
                property bool offersDownload: true
                function close() {}
                function download() {}
            }
        }
    }

    TestCase {
        name: "Contrast"
        when: windowShown

        property string palette: ""

        function initTestCase() {
            UiTestSupport.startAppState()
            UiTestSupport.addRecords(8, "replaceOriginal")
            UiTestSupport.failFile("Couldn’t save “Screenshot.png” in “Desktop”: the folder is read-only.")
            AppState.addRule(RuleChoices.newFolderRule(UiTestSupport.temporaryFolder()))
            const off = RuleChoices.newFolderRule(UiTestSupport.temporaryFolder())
            off.isEnabled = false
            AppState.addRule(off)
            AppState.addRule(RuleChoices.newFolderRule(UiTestSupport.temporaryFolder() + "/gone"))
            tryCompare(AppState.unavailableRuleIDs, "length", 1)
        }

        function cleanupTestCase() {
            UiTestSupport.usePalette("light")
        }

        // Every view in the states worth measuring, as [component, properties, setup(view)].
        function views() {
            return [
                ["popover", popover, {}, null],
                ["popover, row hovered", popover, {}, view => {
                    const row = findChild(view, "activityFeed").list.itemAtIndex(1)
                    mouseMove(row, row.width / 2, row.height / 2)
                    tryCompare(row, "showsActions", true)
                }],
                ["popover, row focused", popover, {}, view => {
                    const list = findChild(view, "activityFeed").list
                    list.forceActiveFocus()
                    tryCompare(list.currentItem, "showsActions", true)
                }],
                ["popover, drop targeted", popover, {}, view => findChild(view, "dropZone").isTargeted = true],
                ["popover, paused", popover, {}, view => AppState.pause()],
                ["folders", settings, {}, null],
                ["general", settings, {}, view => WindowManager.navigation.tab = "general"],
                ["reset dialog", general, { confirmReset: true }, view => tryCompare(findChild(view, "resetDialog"), "opened", true)],
                ["missing folder", editor, { kind: RuleDraft.Folder }, view => {
                    view.ruleID = AppState.config.rules[2].id
                    view.access = FolderAccess.Missing
                }],
                ["unreadable folder", editor, { kind: RuleDraft.Folder }, view => {
                    view.ruleID = AppState.config.rules[0].id
                    view.access = FolderAccess.Unreadable
                }],
                ["quick drop", editor, { kind: RuleDraft.QuickDrop }, null],
                ["welcome", onboarding, { page: 0 }, view => {
                    const demo = findChild(view, "shrinkDemo")
                    demo.reduceMotion = true
                    tryCompare(demo, "shrunk", true)
                }],
                ["folders page", onboarding, { page: 1 }, view => {
                    view.setDenied(view.screenshotsPath, true, false)
                    view.setDenied(view.downloadsPath, true, true)
                }],
                ["clipboard page", onboarding, { page: 2 }, null],
                ["clipboard page, nothing watched", onboarding, { page: 2, watchScreenshots: false }, null],
                ["about", about, {}, null],
                ["update", update, {}, null],
            ]
        }

        function test_everyTextAndSymbolReachesAA_data() {
            const rows = []
            for (const palette of UiTestSupport.paletteNames())
                for (const view of views())
                    rows.push({ tag: palette + ": " + view[0], palette: palette, view: view })
            return rows
        }

        function test_everyTextAndSymbolReachesAA(data) {
            // The Adwaita palettes come with adwaita-qt6, which the bootstrap installs.
            verify(UiTestSupport.usePalette(data.palette), "the palette " + data.palette)
            AppState.resume()
            mouseMove(root, root.width - 1, root.height - 1)
            const view = createTemporaryObject(data.view[1], root, data.view[2])
            verify(view)
            waitForRendering(view)
            if (data.view[3])
                data.view[3](view)
            // Hover fades and popups settle.
            wait(Theme.quickAnimation + 30)
            const failures = UiTestSupport.contrastFailures(view)
            compare(failures.join("\n"), "", failures.length + " below AA")
        }
    }
}
