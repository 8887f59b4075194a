import QtQuick
import QtQuick.Controls
import QtTest
import Velmora
import VelmoraTest

// Every text of the views fits, in every language shipped: the popover in its states, both
// settings tabs with the rule editor, the first-run guide's pages and About, each at the size its
// window gives it and at every scroll position, with no text wider or taller than its box unless
// it elides, none breaking a word to fit, none running out of the view and none drawn over another
// (TextFitInspector). This file runs in
// English (ui_TextFit) and once per language of translations/LINGUAS (ui_TextFit_<language>); a
// language whose catalogue translates nothing yet is skipped (UiTestMain.cpp), its views being the
// English ones.
Item {
    id: root
    width: 348
    height: 900

    Component {
        id: popoverComponent
        PopoverView {}
    }

    // What the inspector must find, and what it must let be.
    Component {
        id: faultsComponent
        Item {
            width: 300
            height: 220

            Text { objectName: "tooWide"; width: 50; text: "Wider than fifty pixels" }
            Text {
                objectName: "japanese"
                x: 200
                width: 60
                wrapMode: Text.Wrap
                text: "スクリーンショットを撮ってください"
            }
            Text { objectName: "elided"; y: 20; width: 50; elide: Text.ElideRight; text: "Wider than fifty pixels" }
            Text { objectName: "longWord"; y: 40; width: 60; wrapMode: Text.WordWrap; text: "Bildschirmfotoordner" }
            Text { objectName: "brokenWord"; y: 60; width: 60; wrapMode: Text.Wrap; text: "Bildschirmfotoordner" }
            Rectangle {
                objectName: "strip"
                x: 150
                y: 80
                width: 100
                height: 20
                Row {
                    anchors.centerIn: parent
                    Text { objectName: "spillsLeft"; text: "Drop images" }
                    Text { objectName: "spillsRight"; text: "or click" }
                }
            }
            Text { objectName: "tooTall"; y: 108; width: 200; height: 5; text: "Taller than five pixels" }
            Text { objectName: "first"; x: 100; y: 130; text: "Over" }
            Text { objectName: "second"; x: 110; y: 132; text: "Over" }
            Text { objectName: "outside"; x: 260; y: 150; text: "Out of the view" }
            Label { objectName: "beside"; x: 50; y: 170; text: "Side by side" }
            Label { objectName: "right"; x: 50; y: 170; width: 190; horizontalAlignment: Text.AlignRight; text: "fits" }
            Item {
                clip: true
                y: 195
                width: 40
                height: 20
                Text { objectName: "clipped"; text: "Clipped, so its hidden part is no fault" }
            }
            Text { visible: false; width: 10; text: "Hidden, so no fault" }
            Text { opacity: 0; width: 10; text: "Transparent, so no fault" }
        }
    }

    TestCase {
        name: "TextFit"
        when: windowShown

        function initTestCase() {
            verify(UiTestSupport.startNotificationServer())
            UiTestSupport.startAppState()
            UiTestSupport.hostWindows(root)
        }

        function init() {
            for (const rule of AppState.config.rules)
                AppState.removeRule(rule.id)
            AppState.resetStatistics()
            AppState.dismissNotice()
            AppState.resume()
        }

        function flickablesIn(item, found) {
            if (item instanceof Flickable)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                flickablesIn(item.children[i], found)
            return found
        }

        // Lets the view's window draw a frame, so every layout and list is up to date.
        function settle(view) {
            view.Window.window.update()
            waitForRendering(view)
        }

        // What does not fit in the view, at every scroll position of everything that scrolls.
        function problemsOf(view) {
            settle(view)
            const problems = new Set(UiTestSupport.textFitProblems(view))
            for (const flickable of flickablesIn(view, [])) {
                const end = flickable.originY + Math.max(0, flickable.contentHeight - flickable.height)
                const step = Math.max(1, flickable.height / 2)
                for (let y = flickable.originY + step; y < end + step; y += step) {
                    flickable.contentY = Math.min(y, end)
                    settle(view)
                    for (const problem of UiTestSupport.textFitProblems(view))
                        problems.add(problem + " (scrolled by " + Math.round(flickable.contentY) + " px)")
                }
                flickable.contentY = flickable.originY
            }
            return Array.from(problems)
        }

        function verifyFits(view, state) {
            verify(view, state)
            const problems = problemsOf(view)
            verify(problems.length === 0, state + ":\n" + problems.join("\n"))
        }

        function closeWindow(content, gone) {
            content.Window.window.close()
            tryVerify(() => gone() === null)
        }

        function test_inspectorFindsTheFaults() {
            const view = createTemporaryObject(faultsComponent, root)
            settle(view)
            const problems = UiTestSupport.textFitProblems(view)
            const found = part => problems.filter(problem => problem.includes(part)).length
            compare(found("(tooWide) is"), 1, problems.join("\n"))
            compare(found("(longWord) is"), 1, problems.join("\n"))
            compare(found("(brokenWord) breaks a word"), 1, problems.join("\n"))
            verify(/\(tooTall\) is [0-9.]+ px tall in a box of 5.0 px/.test(problems.join("\n")), problems.join("\n"))
            compare(found("(first) and \"Over\" (second) overlap"), 1, problems.join("\n"))
            compare(found("(outside) runs out of the view"), 1, problems.join("\n"))
            compare(found("(strip > spillsLeft) runs out of the QQuickRectangle strip it lies in"), 1, problems.join("\n"))
            compare(found("(strip > spillsRight) runs out of the QQuickRectangle strip it lies in"), 1, problems.join("\n"))
            compare(problems.length, 8, problems.join("\n"))
        }

        function test_popover_data() {
            return [
                { tag: "empty" },
                { tag: "with records", records: 8 },
                { tag: "paused", records: 3, paused: true },
                { tag: "with a notice", records: 2, notice: "No space left on device" },
                // Last: the update found stays found for the rest of the run.
                { tag: "with an update and a notice", records: 2, notice: "Permission denied", update: true },
            ]
        }

        function test_popover(data) {
            if (data.records)
                UiTestSupport.addRecords(data.records, "replaceOriginal")
            if (data.paused)
                AppState.pauseForOneHour()
            if (data.notice)
                UiTestSupport.failFile(data.notice)
            if (data.update) {
                UiTestSupport.offerUpdate("12.10.3")
                tryCompare(UpdateController, "pendingVersion", "12.10.3", 5000)
            }
            const popover = createTemporaryObject(popoverComponent, root)
            // Thumbnails and the rolling digits of the savings settle.
            wait(300)
            verifyFits(popover, "the popover " + data.tag)
        }

        function test_settings_data() {
            return [
                { tag: "Folders with Quick Drop's rule", tab: "folders" },
                { tag: "Folders with a folder's rule", tab: "folders", folder: "readable" },
                { tag: "Folders with a folder that cannot be read", tab: "folders", folder: "missing" },
                { tag: "Folders while paused", tab: "folders", folder: "readable", paused: true },
                { tag: "General", tab: "general", records: 4 },
            ]
        }

        function test_settings(data) {
            if (data.folder) {
                const path = data.folder === "readable" ? UiTestSupport.temporaryFolder()
                                                        : UiTestSupport.temporaryFolder() + "/gone"
                AppState.addRule(RuleChoices.newFolderRule(path))
            }
            if (data.paused)
                AppState.pause()
            if (data.records)
                UiTestSupport.addRecords(data.records)
            WindowManager.showSettings(data.tab)
            const view = UiTestSupport.settingsWindowContent()
            // The folder-access check answers.
            wait(200)
            verifyFits(view, "the settings' " + data.tag)
            closeWindow(view, () => UiTestSupport.settingsWindowContent())
        }

        function test_onboarding_data() {
            return [
                { tag: "welcome", page: 0 },
                { tag: "folders", page: 1 },
                { tag: "folders that cannot be read", page: 1, denied: true },
                { tag: "clipboard", page: 2 },
            ]
        }

        function test_onboarding(data) {
            WindowManager.showOnboarding()
            const view = UiTestSupport.onboardingWindowContent()
            view.page = data.page
            if (data.denied)
                view.deniedPaths = [view.screenshotsPath, view.downloadsPath]
            verifyFits(view, "the first-run guide's page " + data.tag)
            closeWindow(view, () => UiTestSupport.onboardingWindowContent())
        }

        function test_about() {
            WindowManager.showAbout()
            const view = UiTestSupport.aboutWindowContent()
            verifyFits(view, "About")
            closeWindow(view, () => UiTestSupport.aboutWindowContent())
        }
    }
}
