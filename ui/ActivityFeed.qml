import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// "Recent": the ten newest results, one ActivityRow each, in a list that is exactly as tall as
// its rows up to six of them and 299 points (six and a half rows, scrolling) from seven on.
//
// The list is one stop of the keyboard's tab order: Up and Down move between the rows, and the
// focused row offers its actions on keys and in its context menu (see ActivityRow).
ColumnLayout {
    id: feed

    readonly property int rowHeight: 46
    readonly property int maximumHeight: 299
    readonly property int count: records.count
    readonly property int shownCount: Math.min(count, 10)
    // Whether the rows are taller than the list, which then scrolls and shows its bar. Decided by
    // the count alone: the bar's width must not feed back into the rows' layout.
    readonly property bool scrolls: shownCount * rowHeight > maximumHeight
    readonly property int scrollBarWidth: 8
    readonly property alias list: list

    spacing: 4

    Text {
        leftPadding: 2
        text: qsTr("Recent")
        textFormat: Text.PlainText
        color: Theme.secondary
        font: Theme.weighted(Theme.caption, Font.DemiBold)
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ListView {
        id: list

        objectName: "list"
        visible: feed.count > 0
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(feed.rowHeight * feed.shownCount, feed.maximumHeight)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: feed.scrolls
        reuseItems: false
        activeFocusOnTab: true
        keyNavigationEnabled: true
        highlightFollowsCurrentItem: false
        // The current row stays in view as the keys move it.
        highlightRangeMode: ListView.NoHighlightRange
        onCurrentIndexChanged: if (activeFocus) positionViewAtIndex(currentIndex, ListView.Contain)
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Recent")

        model: ActivityListModel {
            id: records
            state: AppState
            maximumCount: 10
        }

        delegate: ActivityRow {
            width: ListView.view.width - (feed.scrolls ? feed.scrollBarWidth + 2 : 0)
            focus: true
            isCurrent: ListView.isCurrentItem
            listHasFocus: list.activeFocus
        }

        // A slim bar, always shown while there is more to scroll to, wider under the pointer.
        ScrollBar.vertical: ScrollBar {
            id: scrollBar

            objectName: "scrollBar"
            policy: feed.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            padding: 1
            minimumSize: 0.15

            contentItem: Item {
                implicitWidth: feed.scrollBarWidth - 2

                Rectangle {
                    anchors.right: parent.right
                    height: parent.height
                    width: scrollBar.hovered || scrollBar.pressed ? 6 : 4
                    radius: width / 2
                    color: Theme.withOpacity(Theme.primary,
                                             scrollBar.pressed ? 0.45 : scrollBar.hovered ? 0.35 : 0.22)
                    Behavior on width {
                        NumberAnimation { duration: Theme.quickAnimation; easing.type: Easing.OutCubic }
                    }
                }
            }

            background: Item {
                implicitWidth: feed.scrollBarWidth
            }
        }
    }

    Text {
        objectName: "emptyText"
        visible: feed.count === 0
        Layout.fillWidth: true
        topPadding: 10
        bottomPadding: 10
        leftPadding: 2
        text: qsTr("Compressed images will appear here. Take a screenshot to try it.")
        textFormat: Text.PlainText
        color: Theme.tertiary
        font: Theme.caption
        wrapMode: Text.Wrap
    }
}
