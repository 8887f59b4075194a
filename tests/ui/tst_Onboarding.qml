import QtQuick
import QtTest
import Velmora
import VelmoraTest

// The first-run guide against the real application state: what finishing stores, the clipboard
// switch that depends on the screenshot folder, the warning for folders that cannot be read, the
// default button, and the shrink demo's timing.
Item {
    id: root
    width: 560
    height: 520

    Component {
        id: guideComponent
        OnboardingView {
            anchors.fill: parent
            pageCount: 3
        }
    }

    Component {
        id: demoComponent
        ShrinkDemo {}
    }

    SignalSpy {
        id: finishedSpy
        signalName: "finished"
    }

    TestCase {
        name: "Onboarding"
        when: windowShown

        // A guide whose cards watch fresh temporary folders.
        function makeGuide() {
            const guide = createTemporaryObject(guideComponent, root, {
                screenshotsPath: UiTestSupport.temporaryFolder(),
                screenshotsName: "Screenshots",
                screenshotsFromDesktop: false,
                downloadsPath: UiTestSupport.temporaryFolder()
            })
            finishedSpy.clear()
            finishedSpy.target = guide
            return guide
        }

        function item(guide, name) {
            const found = findChild(guide, name)
            verify(found, name)
            return found
        }

        function toggle(guide, card) {
            mouseClick(item(item(guide, card), "toggle"))
        }

        function next(guide) {
            mouseClick(item(guide, "mainButton"))
        }

        function rulesFor(path) {
            return AppState.config.rules.filter(rule => rule.path === path)
        }

        function test_finishingStoresTheChosenRules_data() {
            return [
                { tag: "both folders off", screenshots: false, downloads: false, clipboard: true },
                { tag: "screenshots without the clipboard", screenshots: true, downloads: false, clipboard: false },
                { tag: "both folders", screenshots: true, downloads: true, clipboard: true },
            ]
        }

        function test_finishingStoresTheChosenRules(data) {
            const guide = makeGuide()
            const before = AppState.config.rules.length
            next(guide)
            if (!data.screenshots)
                toggle(guide, "screenshotsCard")
            if (data.downloads)
                toggle(guide, "downloadsCard")
            next(guide)
            compare(guide.page, 2)
            // The first update check goes out when the guide is finished: its last page says so.
            verify(item(guide, "updateCheckNote").visible)
            compare(item(guide, "updateCheckNote").text,
                    "Velmora checks for updates once a day. You can turn this off in Settings.")
            if (!data.clipboard)
                mouseClick(item(guide, "clipboardSwitch"))
            compare(item(guide, "mainButton").text, "Start Velmora")
            next(guide)

            compare(finishedSpy.count, 1)
            verify(AppState.config.hasCompletedOnboarding)
            compare(AppState.config.rules.length,
                    before + (data.screenshots ? 1 : 0) + (data.downloads ? 1 : 0))

            const screenshots = rulesFor(guide.screenshotsPath)
            compare(screenshots.length, data.screenshots ? 1 : 0)
            if (data.screenshots) {
                const expected = RuleChoices.screenshotOptimizer(guide.screenshotsPath)
                compare(screenshots[0].outputBehavior, "replaceOriginal")
                compare(screenshots[0].copyToClipboard, data.clipboard)
                compare(screenshots[0].outputFormat, expected.outputFormat)
            }
            const downloads = rulesFor(guide.downloadsPath)
            compare(downloads.length, data.downloads ? 1 : 0)
            if (data.downloads) {
                // Exactly the Web Ready preset, whatever the clipboard switch says.
                const expected = RuleChoices.webReady(guide.downloadsPath)
                for (const field of ["isEnabled", "formats", "minimumFileSizeKB", "ignorePatterns",
                                     "watchSubfolders", "preset", "outputFormat", "maxDimensions",
                                     "stripMetadata", "outputBehavior", "copyToClipboard",
                                     "notifyOnCompletion"])
                    compare(downloads[0][field], expected[field], field)
            }
        }

        function test_screenshotFolderOffDisablesTheClipboardSwitchAndExplains() {
            const guide = makeGuide()
            next(guide)
            toggle(guide, "screenshotsCard")
            verify(!guide.watchScreenshots)
            next(guide)
            const clipboard = item(guide, "clipboardSwitch")
            verify(!clipboard.enabled)
            verify(clipboard.checked, "the switch keeps its value")
            const note = item(guide, "notWatchingNote")
            verify(note.visible)
            compare(note.text, "Velmora isn't watching your Screenshots folder, so there are no "
                    + "screenshots to copy. Go back and switch Screenshots on to use this.")

            mouseClick(item(guide, "backButton"))
            toggle(guide, "screenshotsCard")
            next(guide)
            verify(item(guide, "clipboardSwitch").enabled)
            verify(item(guide, "clipboardSwitch").checked)
            verify(!item(guide, "notWatchingNote").visible)
        }

        function test_unreadableFolderWarnsUntilGrantedOrSwitchedOff() {
            const guide = makeGuide()
            const missing = UiTestSupport.temporaryFolder() + "/Screenshots"
            const downloads = UiTestSupport.temporaryFolder() + "/Downloads"
            verify(UiTestSupport.makeFolder(downloads))
            guide.screenshotsPath = missing
            guide.downloadsPath = downloads
            next(guide)

            // A folder that is there but may not be read (root reads every folder: the refusal
            // comes from the file system under the check) points to the permissions.
            UiTestSupport.refuseFolderAccess(true)
            toggle(guide, "downloadsCard")
            const downloadsWarning = item(item(guide, "downloadsCard"), "warningRow")
            tryVerify(() => downloadsWarning.visible)
            UiTestSupport.refuseFolderAccess(false)
            compare(downloadsWarning.message, "Velmora wasn't allowed to read this folder.")
            compare(downloadsWarning.actionText, "Open Settings")
            toggle(guide, "downloadsCard")
            verify(!downloadsWarning.visible, "switching the card off clears the warning")

            // Leaving the page asks for the screenshot folder, which is not there; the answer
            // arrives on the next page.
            next(guide)
            tryVerify(() => guide.isDenied(missing))
            mouseClick(item(guide, "backButton"))
            const screenshotsWarning = item(item(guide, "screenshotsCard"), "warningRow")
            verify(screenshotsWarning.visible)
            compare(screenshotsWarning.message, "This folder doesn't exist.")
            compare(screenshotsWarning.actionText, "", "no permissions to open for a missing folder")

            // A later request that succeeds clears it: the desktop names this folder, so it is made.
            guide.screenshotsFromDesktop = true
            next(guide)
            tryVerify(() => !guide.isDenied(missing))
            verify(UiTestSupport.exists(missing))
            mouseClick(item(guide, "backButton"))
            verify(!screenshotsWarning.visible)
        }

        function test_returnPressesTheDefaultButton() {
            const guide = makeGuide()
            compare(item(guide, "dots").Accessible.name, "Step 1 of 3")
            keyClick(Qt.Key_Return)
            compare(guide.page, 1)
            compare(item(guide, "dots").Accessible.name, "Step 2 of 3")
            // Also while a switch has the focus.
            item(item(guide, "downloadsCard"), "toggle").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(guide.page, 2)
            compare(finishedSpy.count, 0)
            keyClick(Qt.Key_Enter)
            compare(finishedSpy.count, 1)
        }

        function test_demoShrinksAfterItsDelay_data() {
            return [
                { tag: "with motion", reduceMotion: false },
                { tag: "reduced motion jumps", reduceMotion: true },
            ]
        }

        function test_demoShrinksAfterItsDelay(data) {
            const started = Date.now()
            const demo = createTemporaryObject(demoComponent, root, { reduceMotion: data.reduceMotion })
            const card = findChild(demo, "shrinkingCard")
            const badge = findChild(demo, "badge")
            compare(demo.Accessible.name, "A 4.2 megabyte screenshot becomes 860 kilobytes")
            let elapsed = -1
            let scaleWhenShrunk = -1
            let badgeWhenShrunk = -1
            demo.shrunkChanged.connect(() => {
                elapsed = Date.now() - started
                scaleWhenShrunk = card.scale
                badgeWhenShrunk = badge.opacity
            })
            verify(!demo.shrunk)
            tryVerify(() => demo.shrunk, 3000)
            verify(elapsed >= 590, "shrunk after " + elapsed + " ms")
            if (data.reduceMotion) {
                compare(scaleWhenShrunk, 0.62)
                compare(badgeWhenShrunk, 1)
            } else {
                compare(scaleWhenShrunk, 1)
                compare(badgeWhenShrunk, 0)
                // The spring overshoots a little and settles.
                tryVerify(() => card.scale < 0.62, 2000)
                tryVerify(() => Math.abs(card.scale - 0.62) < 0.003, 3000)
            }
        }
    }
}
