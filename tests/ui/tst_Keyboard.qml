import QtQuick
import QtQuick.Controls
import QtTest
import Velmora
import VelmoraTest

// The keyboard in every view: Tab visits the controls in the order they are laid out, and every
// control it reaches shows a focus ring that reads at 3:1 on its surroundings, in a light and a
// dark palette. The reset dialog opens on Cancel and keeps the focus inside.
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
                property string informativeText: "You have version 1.0."
                property bool offersDownload: true
                function close() {}
                function download() {}
            }
        }
    }

    TestCase {
        name: "Keyboard"
        when: windowShown

        function initTestCase() {
            UiTestSupport.startAppState()
            UiTestSupport.addRecords(3)
            UiTestSupport.failFile("Couldn’t save “Screenshot.png”: the folder is read-only.")
            AppState.addRule(RuleChoices.newFolderRule(UiTestSupport.temporaryFolder()))
        }

        function cleanupTestCase() {
            UiTestSupport.usePalette("light")
        }

        // The names of the controls of a view in tab order, as [name, component, properties,
        // names]; a name is an objectName, "card/name" for a control inside a named item, or
        // "list#current" for a list's current row (which takes the list's focus).
        function views() {
            const editor = ["enabledSwitch", "format_png", "format_jpeg", "format_webp", "format_heic",
                            "format_tiff", "minimumSizeField", "ignorePatternsField", "subfoldersSwitch",
                            "presetPicker", "outputFormatPicker", "maxDimensionsPicker", "stripSwitch",
                            "behaviorPicker", "clipboardSwitch", "notifySwitch"]
            return [
                ["popover", popover, {}, ["pauseButton", "settingsButton", "dropZone", "dismissButton", "list#current"]],
                ["settings", settings, {}, ["foldersTab", "generalTab", "sidebarList", "addButton", "removeButton"].concat(editor)],
                ["general", general, {}, ["loginSwitch", "resetButton", "automaticUpdatesSwitch", "welcomeButton", "websiteLink"]],
                ["welcome", onboarding, { page: 0 }, ["mainButton"]],
                ["folders page", onboarding, { page: 1 }, ["screenshotsCard/toggle", "downloadsCard/toggle", "loginSwitch",
                                                           "backButton", "mainButton"]],
                ["clipboard page", onboarding, { page: 2 }, ["clipboardSwitch", "backButton", "mainButton"]],
                ["about", about, {}, ["website"]],
                ["update", update, {}, ["laterButton", "downloadButton"]],
            ]
        }

        function find(view, name) {
            const current = name.endsWith("#current")
            const parts = name.replace("#current", "").split("/")
            let item = view
            for (const part of parts)
                item = findChild(item, part)
            verify(item, name)
            return current ? item.currentItem : item
        }

        // Tabs from nothing focused until the focus comes round again: the items it visited, each
        // with the contrast of the focus ring it showed.
        function tabCycle(view) {
            view.forceActiveFocus()
            const visited = []
            for (let i = 0; i < 60; ++i) {
                keyClick(Qt.Key_Tab)
                const item = root.Window.activeFocusItem
                if (!item || visited.some(entry => entry.item === item))
                    break
                visited.push({ item: item, ring: UiTestSupport.focusRingRatio(item) })
            }
            return visited
        }

        function test_tabOrderAndFocusRings_data() {
            const rows = []
            for (const palette of ["light", "adwaita-dark"])
                for (const view of views())
                    rows.push({ tag: palette + ": " + view[0], palette: palette, view: view })
            return rows
        }

        function test_tabOrderAndFocusRings(data) {
            verify(UiTestSupport.usePalette(data.palette))
            const view = createTemporaryObject(data.view[1], root, data.view[2])
            waitForRendering(view)
            const expected = data.view[3].map(name => find(view, name))
            const visited = tabCycle(view)
            const names = items => items.map(item => item.objectName || String(item))
            compare(names(visited.map(entry => entry.item)), names(expected), "the tab order")
            for (let i = 0; i < visited.length; ++i) {
                verify(visited[i].item === expected[i], data.view[3][i])
                verify(visited[i].ring >= 3, data.view[3][i] + "'s focus ring: " + visited[i].ring.toFixed(2) + ":1")
            }
        }

        function test_resetDialogOpensOnCancelAndKeepsTheFocus() {
            const view = createTemporaryObject(general, root)
            const dialog = findChild(view, "resetDialog")
            const cancel = findChild(dialog, "cancelResetButton")
            const reset = findChild(dialog, "confirmResetButton")
            findChild(view, "resetButton").forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryCompare(dialog, "opened", true)
            tryVerify(() => cancel.activeFocus, 1000, "Cancel has the focus")
            verify(cancel.visualFocus, "and shows it")
            keyClick(Qt.Key_Tab)
            verify(reset.activeFocus, "Tab goes on to Reset")
            keyClick(Qt.Key_Tab)
            verify(cancel.activeFocus, "and back to Cancel, inside the dialog")
            // Return on Cancel cancels.
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            compare(AppState.stats.totalImages, 3)
        }
    }
}
