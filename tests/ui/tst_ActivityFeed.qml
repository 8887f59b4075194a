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

        function test_height_data() {
            return [
                { tag: "empty", records: 0, rows: 0, height: 0 },
                { tag: "six", records: 6, rows: 6, height: 276 },
                { tag: "seven", records: 7, rows: 7, height: 299 },
                { tag: "fifteen", records: 15, rows: 10, height: 299 },
            ]
        }

        function test_height(data) {
            UiTestSupport.addRecords(data.records)
            const feed = createFeed()
            const list = feed.list
            compare(list.count, data.rows)
            compare(list.visible, data.records > 0)
            compare(findChild(feed, "emptyText").visible, data.records === 0)
            if (data.records > 0) {
                compare(list.height, data.height)
                compare(list.contentHeight, 46 * data.rows)
                // Nothing to scroll up to six rows; the bar is shown once there is.
                compare(list.ScrollBar.vertical.visible, data.rows > 6)
            }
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
            const kept = rowFor(feed, keptID)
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
            verify(feed.list.itemAtIndex(0) === newest)
            verify(feed.list.itemAtIndex(1) === kept)
            verify(kept.justCopied)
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
