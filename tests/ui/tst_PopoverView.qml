import QtQuick
import QtTest
import Velmora
import VelmoraTest

// The popover against the real application state: the savings card, the pause control, the
// banners and the drop strip.
Item {
    id: root
    width: 348
    height: 720

    Component {
        id: popoverComponent
        PopoverView {}
    }

    TestCase {
        name: "PopoverView"
        when: windowShown

        property var popover

        function init() {
            AppState.resetStatistics()
            AppState.dismissNotice()
            AppState.resume()
            popover = createTemporaryObject(popoverComponent, root)
            waitForRendering(popover)
        }

        function part(name) {
            const item = findChild(popover, name)
            verify(item, "the popover has " + name)
            return item
        }

        // Opens the menu of a header button and triggers its item with this text by clicking it.
        function choose(buttonName, text) {
            const button = part(buttonName)
            mouseClick(button)
            const menu = button.menu
            tryCompare(menu, "opened", true)
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                if (item && item.text === text) {
                    verify(item.enabled, text + " is enabled")
                    mouseClick(item)
                    tryCompare(menu, "visible", false)
                    return
                }
            }
            fail("no menu item " + text)
        }

        function menuItem(buttonName, text) {
            const menu = part(buttonName).menu
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i) && menu.itemAt(i).text === text)
                    return menu.itemAt(i)
            }
            return null
        }

        function test_cardCaption_data() {
            return [
                { tag: "nothing yet", count: 0, amount: "0 KB", caption: "Nothing compressed yet" },
                { tag: "one image", count: 1, amount: "620 KB", caption: "across 1 image" },
                { tag: "twelve images", count: 12, amount: "7.4 MB", caption: "across 12 images" },
            ]
        }

        function test_cardCaption(data) {
            UiTestSupport.addRecords(data.count)
            const card = part("heroCard")
            compare(findChild(card, "caption").text, data.caption)
            compare(findChild(card, "amount").text, data.amount)
            // One accessible element that reads like the card.
            compare(card.Accessible.name, "Saved " + data.amount + ", " + data.caption)
        }

        function test_pauseMenu_data() {
            const now = new Date()
            const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1)
            return [
                { tag: "for 1 hour", item: "Pause for 1 Hour", seconds: 3600 },
                { tag: "until tomorrow", item: "Pause Until Tomorrow", until: tomorrow },
                { tag: "until I resume", item: "Pause Until I Resume", status: "Paused" },
            ]
        }

        function test_pauseMenu(data) {
            const dot = part("statusDot")
            compare(dot.color, Theme.green)
            verify(part("pauseButton").visible)
            verify(!part("resumeButton").visible)

            const before = Date.now()
            choose("pauseButton", data.item)
            const after = Date.now()
            verify(AppState.config.isPaused)
            const until = AppState.config.pausedUntil
            if (data.seconds !== undefined) {
                // An hour from the click, not the next full hour (whole seconds are stored).
                verify(until.getTime() >= Math.floor(before / 1000) * 1000 + data.seconds * 1000, until)
                verify(until.getTime() <= after + data.seconds * 1000, until)
            } else if (data.until !== undefined) {
                compare(until.getTime(), data.until.getTime())
            } else {
                verify(isNaN(until.getTime()), "no end: " + until)
            }
            compare(part("statusText").text, AppState.statusText)
            if (data.status !== undefined)
                compare(AppState.statusText, data.status)
            else
                verify(AppState.statusText.startsWith("Paused until "), AppState.statusText)
            compare(dot.color, Theme.orange)
            verify(!part("pauseButton").visible)

            // The pause menu gives way to Resume, which brings it back.
            const resume = part("resumeButton")
            verify(resume.visible)
            compare(resume.Accessible.name, "Resume")
            mouseClick(resume)
            verify(!AppState.config.isPaused)
            compare(dot.color, Theme.green)
            verify(part("pauseButton").visible)
            compare(part("statusText").text, "No folders watched")
        }

        function test_menusFitInThePopover() {
            for (const name of ["pauseButton", "settingsButton"]) {
                const button = part(name)
                mouseClick(button)
                const menu = button.menu
                tryCompare(menu, "opened", true)
                const topLeft = menu.contentItem.mapToItem(popover, 0, 0)
                verify(topLeft.x >= 0 && topLeft.y > button.mapToItem(popover, 0, 0).y, name)
                verify(topLeft.x + menu.contentItem.width <= popover.width, name + " fits across")
                verify(topLeft.y + menu.contentItem.height <= popover.implicitHeight, name + " fits down")
                menu.close()
                tryCompare(menu, "visible", false)
            }
        }

        function test_updateBannerFollowsThePendingVersion() {
            const banner = part("updateBanner")
            const emptyHeight = popover.implicitHeight
            verify(!banner.visible)
            verify(!menuItem("settingsButton", "Check for Updates…").enabled, "no check before the service runs")

            UiTestSupport.offerUpdate("2.0.0")
            tryCompare(UpdateController, "pendingVersion", "2.0.0", 5000)
            verify(banner.visible)
            compare(findChild(banner, "message").text, "Velmora 2.0.0 is available")
            tryVerify(() => popover.implicitHeight > emptyHeight, 1000, "the popover grows by the banner")
            tryVerify(() => menuItem("settingsButton", "Check for Updates…").enabled, 5000)

            // "Update" is the check the user asked for: the service shows the release, which
            // counts as seen.
            mouseClick(findChild(banner, "updateButton"))
            tryCompare(UpdateController, "pendingVersion", "", 5000)
            verify(!banner.visible)
            tryCompare(popover, "implicitHeight", emptyHeight)
        }

        function test_noticeBanner_data() {
            return [
                { tag: "info", warning: false, symbol: "checkmark.circle.fill",
                  text: "Drop PNG, JPEG, WebP, HEIC or TIFF images." },
                { tag: "long warning", warning: true, symbol: "exclamationmark.triangle.fill",
                  text: "Couldn’t save “Screenshot 2024-05-01 at 10.42.13.png” in “Desktop”: the folder "
                        + "is read-only. Check the folder’s permissions and try again." },
            ]
        }

        function test_noticeBanner(data) {
            const banner = part("noticeBanner")
            verify(!banner.visible)
            if (data.warning) {
                UiTestSupport.failFile(data.text)
            } else {
                const folder = UiTestSupport.temporaryFolder()
                AppState.compressDropped(["file://" + folder])
            }
            tryVerify(() => banner.visible)
            const message = findChild(banner, "message")
            compare(message.text, data.text)
            compare(findChild(banner, "symbol").name, data.symbol)
            compare(findChild(banner, "symbol").color, data.warning ? Theme.orange : Theme.green)
            waitForRendering(banner)
            const dismiss = findChild(banner, "dismissButton")
            compare(dismiss.Accessible.name, "Dismiss")
            // A long text wraps inside the banner; the dismiss button stays at the trailing edge.
            if (data.warning)
                verify(message.lineCount > 1, "wrapped: " + message.lineCount)
            compare(dismiss.mapToItem(banner, dismiss.width, 0).x, banner.width - 10)
            verify(message.mapToItem(banner, message.width, 0).x <= dismiss.mapToItem(banner, 0, 0).x)

            mouseClick(dismiss)
            compare(AppState.notice, undefined)
            verify(!banner.visible)
        }

        function test_everyFolderUnavailableIsAWarningThatSaysWhy() {
            UiTestSupport.startAppState()
            const dot = part("statusDot")
            const reason = part("statusReason")
            const gone = RuleChoices.newFolderRule(UiTestSupport.temporaryFolder() + "/gone")
            AppState.addRule(gone)
            tryCompare(AppState.unavailableRuleIDs, "length", 1)
            compare(part("statusText").text, "No folders watched")
            compare(dot.color, Theme.orange)
            verify(reason.visible)
            compare(reason.text, "The watched folder is missing or can't be read.")

            const alsoGone = RuleChoices.newFolderRule(UiTestSupport.temporaryFolder() + "/gone")
            AppState.addRule(alsoGone)
            tryCompare(AppState.unavailableRuleIDs, "length", 2)
            compare(reason.text, "All 2 watched folders are missing or can't be read.")
            compare(dot.color, Theme.orange)

            // One folder that can be watched: watching, nothing to explain.
            const here = RuleChoices.newFolderRule(UiTestSupport.temporaryFolder())
            AppState.addRule(here)
            tryCompare(part("statusText"), "text", "Watching 1 folder")
            compare(dot.color, Theme.green)
            verify(!reason.visible)

            // No folders at all is no warning either.
            for (const rule of [gone, alsoGone, here])
                AppState.removeRule(rule.id)
            tryCompare(part("statusText"), "text", "No folders watched")
            compare(dot.color, Theme.green)
            verify(!reason.visible)
        }

        function test_dropZoneClickCompressesThePickedImages() {
            const zone = part("dropZone")
            UiTestSupport.answerImageChoice([])
            mouseClick(zone)
            compare(AppState.notice, undefined, "a cancelled dialog does nothing")
            verify(!AppState.isCompressingDrop)

            const image = UiTestSupport.temporaryFolder() + "/Picked.png"
            verify(UiTestSupport.writeImage(image, 600, 400))
            UiTestSupport.answerImageChoice([image])
            mouseClick(zone)
            verify(AppState.isCompressingDrop)
            compare(findChild(zone, "dropLabel").text, "Compressing…")
            tryCompare(AppState, "isCompressingDrop", false, 10000)
            verify(AppState.notice !== undefined, "the batch ends with its summary")
            compare(findChild(zone, "dropLabel").text, "Drop images here to compress")
        }
    }
}
