import QtQuick
import QtQuick.Controls
import QtTest
import Velmora
import VelmoraTest

// The activity feed against the real application state: its height rule, its rows and their
// actions, and rows that keep their identity while the list changes.
Item {
    id: root
    width: 348
    height: 400

    Component {
        id: feedComponent
        ActivityFeed {
            width: 320
        }
    }

    TestCase {
        name: "ActivityFeed"
        when: windowShown

        function init() {
            AppState.resetStatistics()
            AppState.dismissNotice()
            // The pointer rests below any feed, where the last test left it otherwise.
            mouseMove(root, root.width - 1, root.height - 1)
        }

        function createFeed() {
            const feed = createTemporaryObject(feedComponent, root)
            waitForRendering(feed)
            return feed
        }

        function rowFor(feed, recordID) {
            for (let i = 0; i < feed.list.count; ++i) {
                const row = feed.list.itemAtIndex(i)
                if (row && row.record.id === recordID)
                    return row
            }
            return null
        }

        function hover(row) {
            mouseMove(row, row.width / 2, row.height / 2)
            tryCompare(row, "isHovering", true)
            tryCompare(findChild(row, "actions"), "opacity", 1)
        }

        // The list's height, its bar and its rows' width for a count of records.
        function checkHeight(feed, records) {
            const list = feed.list
            const rows = Math.min(records, 10)
            compare(list.count, rows)
            compare(list.visible, records > 0)
            compare(findChild(feed, "emptyText").visible, records === 0)
            if (records === 0)
                return
            // One to six records: exactly as tall as the rows, nothing to scroll; seven or more:
            // 299 points with the bar, the rows narrowed by it.
            compare(list.height, Math.min(46 * rows, 299))
            tryCompare(list, "contentHeight", 46 * rows)
            const scrolls = rows > 6
            compare(list.ScrollBar.vertical.visible, scrolls)
            compare(list.interactive, scrolls)
            compare(list.itemAtIndex(0).width, list.width - (scrolls ? feed.scrollBarWidth + 2 : 0))
        }

        function test_heightBeforeAndAfterRemovals_data() {
            const rows = []
            for (let count = 0; count <= 8; ++count)
                rows.push({ tag: count + " records", records: count })
            rows.push({ tag: "15 records", records: 15 })
            return rows
        }

        function test_heightBeforeAndAfterRemovals(data) {
            // The bar's policy and the rows' width once fed each other: a removal left a stuck bar.
            failOnWarning(/Binding loop/)
            UiTestSupport.addRecords(data.records)
            let feed = createFeed()
            checkHeight(feed, data.records)
            if (data.records === 0)
                return

            // A record removed from its row, as the user does it.
            const row = feed.list.itemAtIndex(Math.min(1, data.records - 1))
            const leavingID = row.record.id
            hover(row)
            mouseClick(findChild(row, "restoreButton"))
            tryVerify(() => !AppState.activity.some(record => record.id === leavingID))
            waitForItemPolished(feed.list)
            checkHeight(feed, data.records - 1)

            // Closing and opening the popover again builds the same list.
            feed.destroy()
            feed = createFeed()
            checkHeight(feed, data.records - 1)
        }

        function test_rowShowsTheRecord() {
            UiTestSupport.addRecords(1)
            const feed = createFeed()
            const row = feed.list.itemAtIndex(0)
            compare(row.height, 46)
            compare(findChild(row, "sizes").text, "1 MB → 380 KB")
            compare(findChild(row, "percent").text, "\u221262%")
            compare(findChild(row, "fileName").elide, Text.ElideMiddle)
        }

        function test_restoreLabel_data() {
            return [
                { tag: "replaceOriginal", behavior: "replaceOriginal", label: "Restore Original" },
                { tag: "suffix", behavior: "suffix", label: "Remove Compressed Copy" },
                { tag: "subfolder", behavior: "subfolder", label: "Remove Compressed Copy" },
            ]
        }

        function test_restoreLabel(data) {
            UiTestSupport.addRecords(1, data.behavior)
            const feed = createFeed()
            const row = feed.list.itemAtIndex(0)
            const actions = findChild(row, "actions")
            verify(!actions.visible, "actions only while hovering")
            hover(row)
            const restore = findChild(row, "restoreButton")
            compare(restore.Accessible.name, data.label)
            compare(restore.ToolTip.text, data.label)
            compare(findChild(row, "revealButton").Accessible.name, "Show in Folder")
            compare(findChild(row, "copyButton").Accessible.name, "Copy Image")
        }

        function test_restoreGoesThroughTheApplicationState() {
            // A replaced original without a Trash copy cannot come back: the state says why.
            UiTestSupport.addRecords(1, "replaceOriginal")
            const feed = createFeed()
            const row = feed.list.itemAtIndex(0)
            hover(row)
            mouseClick(findChild(row, "restoreButton"))
            tryVerify(() => AppState.notice !== undefined)
            verify(AppState.notice.isWarning)
            compare(feed.list.count, 1, "a failed restore keeps the record")
        }

        function test_copyShowsACheckmarkUntilThePointerLeaves() {
            UiTestSupport.addRecords(2)
            const feed = createFeed()
            const first = feed.list.itemAtIndex(0)
            const second = feed.list.itemAtIndex(1)
            const copy = findChild(first, "copyButton")
            hover(first)
            compare(copy.symbol, "doc.on.doc")
            mouseClick(copy)
            compare(copy.symbol, "checkmark")
            mouseMove(first, 20, 20)
            compare(copy.symbol, "checkmark", "moving within the row keeps it")

            mouseMove(second, second.width / 2, second.height / 2)
            tryCompare(first, "isHovering", false)
            compare(copy.symbol, "doc.on.doc")
            hover(first)
            compare(copy.symbol, "doc.on.doc", "re-entering starts afresh")
        }

        function test_rowsKeepTheirIdentity() {
            UiTestSupport.addRecords(10)
            const feed = createFeed()
            const keptID = AppState.activity[1].id
            const oldestID = AppState.activity[9].id
            let kept = rowFor(feed, keptID)
            verify(kept)
            kept.justCopied = true
            tryVerify(() => findChild(kept, "thumbnail").hasImage)

            // A new record arrives: the others keep their rows and state; the tenth drops out.
            UiTestSupport.addRecords(1)
            waitForItemPolished(feed.list)
            compare(feed.list.count, 10)
            verify(rowFor(feed, keptID) === kept, "the same row")
            verify(feed.list.itemAtIndex(2) === kept, "moved down by one")
            verify(kept.justCopied)
            verify(findChild(kept, "thumbnail").hasImage, "no reload")
            feed.list.positionViewAtEnd()
            waitForRendering(feed)
            compare(rowFor(feed, oldestID), null)
            feed.list.positionViewAtBeginning()
            waitForRendering(feed)
            // Scrolled out of view a row may be let go like any list's (a busy machine outruns the
            // cache buffer's incubation); state is only promised across changes of the records.
            kept = rowFor(feed, keptID)
            verify(kept)
            kept.justCopied = true

            // A record leaves through its restore action: the rows around it stay.
            const newest = feed.list.itemAtIndex(0)
            const leaving = feed.list.itemAtIndex(1)
            const leavingID = leaving.record.id
            hover(leaving)
            mouseClick(findChild(leaving, "restoreButton"))
            tryVerify(() => !AppState.activity.some(record => record.id === leavingID))
            waitForItemPolished(feed.list)
            compare(rowFor(feed, leavingID), null)
            compare(AppState.notice, undefined, "restored")
            // The list lays the rows out again in its next polish, which a loaded machine may defer.
            tryVerify(() => feed.list.itemAtIndex(1) === kept, 5000, "the kept row moves up into its place")
            verify(feed.list.itemAtIndex(0) === newest)
            verify(kept.justCopied)
        }

        function menuTexts(menu) {
            const texts = []
            for (let i = 0; i < menu.count; ++i)
                texts.push(menu.itemAt(i).text)
            return texts
        }

        function test_keyboardReachesTheRowActions() {
            verify(UiTestSupport.startFileManager())
            UiTestSupport.addRecords(3)
            const feed = createFeed()
            const list = feed.list

            // The list is one stop of the tab order; its current row shows its actions and the ring.
            keyClick(Qt.Key_Tab)
            verify(list.activeFocus, "Tab reaches the list")
            compare(list.currentIndex, 0)
            tryCompare(list.currentItem, "showsActions", true)
            verify(UiTestSupport.focusRingRatio(list) >= 3, "the focused row shows its ring")
            keyClick(Qt.Key_Down)
            compare(list.currentIndex, 1)
            const row = list.currentItem
            verify(row.hasKeyboardFocus)
            verify(!list.itemAtIndex(0).showsActions)

            // Ctrl+C copies, Return shows the file in its folder.
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(UiTestSupport.clipboardURLs(), [String(row.record.outputURL)])
            compare(findChild(row, "copyButton").symbol, "checkmark")
            keyClick(Qt.Key_Return)
            tryVerify(() => UiTestSupport.shownItems().length === 1, 5000, "Show in Folder")
            compare(decodeURIComponent(UiTestSupport.shownItems()[0]), String(row.record.outputURL))

            // The context menu, from the Menu key or Shift+F10, holds the three actions; Escape
            // closes it and leaves the focus on the row.
            const menu = findChild(row, "contextMenu")
            for (const key of [[Qt.Key_Menu, Qt.NoModifier], [Qt.Key_F10, Qt.ShiftModifier]]) {
                keyClick(key[0], key[1])
                tryCompare(menu, "opened", true)
                compare(menuTexts(menu), ["Copy Image", "Show in Folder", "Remove Compressed Copy"])
                keyClick(Qt.Key_Escape)
                tryCompare(menu, "visible", false)
                verify(list.activeFocus)
            }
            keyClick(Qt.Key_Menu)
            tryCompare(menu, "opened", true)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryCompare(menu, "visible", false)
            tryVerify(() => UiTestSupport.shownItems().length === 2, 5000, "Show in Folder from the menu")

            // Delete undoes the result: the compressed copy goes, and the record with it.
            const leavingID = row.record.id
            keyClick(Qt.Key_Delete)
            tryVerify(() => !AppState.activity.some(record => record.id === leavingID))
            compare(list.count, 2)
        }

        function test_rightClickOpensTheContextMenu() {
            UiTestSupport.addRecords(1, "replaceOriginal")
            const feed = createFeed()
            const row = feed.list.itemAtIndex(0)
            mouseClick(row, 60, row.height / 2, Qt.RightButton)
            const menu = findChild(row, "contextMenu")
            tryCompare(menu, "opened", true)
            compare(menuTexts(menu), ["Copy Image", "Show in Folder", "Restore Original"])
            verify(row.showsActions, "the row stays marked while its menu is open")
            menu.close()
        }

        function test_missingOutputShowsThePlaceholder() {
            UiTestSupport.addRecords(2)
            verify(UiTestSupport.removeFile(AppState.activity[0].outputPath))
            const feed = createFeed()
            const present = feed.list.itemAtIndex(1)
            const missing = feed.list.itemAtIndex(0)
            tryVerify(() => findChild(present, "thumbnail").hasImage)
            verify(!findChild(present, "placeholder").visible)
            wait(50)
            verify(!findChild(missing, "thumbnail").hasImage)
            verify(findChild(missing, "placeholder").visible)
            compare(findChild(missing, "placeholder").name, "photo")
        }
    }
}
