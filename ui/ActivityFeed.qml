import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// "Recent": the ten newest results, one ActivityRow each, in a list that is exactly as tall as
// its rows up to six of them and 299 points (six and a half rows, scrolling) from seven on.
ColumnLayout {
    id: feed

    readonly property int rowHeight: 46
    readonly property int count: records.count
    readonly property alias list: list

    spacing: 4

    Text {
        leftPadding: 2
        text: qsTr("Recent")
        color: Theme.secondary
        font: Theme.weighted(Theme.caption, Font.DemiBold)
        Accessible.role: Accessible.Heading
    }

    ListView {
        id: list

        objectName: "list"
        visible: feed.count > 0
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(feed.rowHeight * Math.min(feed.count, 10), 299)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        reuseItems: false

        model: ActivityListModel {
            id: records
            state: AppState
            maximumCount: 10
        }

        delegate: ActivityRow {
            width: ListView.view.width - (scrollBar.visible ? scrollBar.width + 2 : 0)
        }

        // A slim bar, always shown while there is more to scroll to, wider under the pointer.
        ScrollBar.vertical: ScrollBar {
            id: scrollBar

            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            padding: 1
            minimumSize: 0.15

            contentItem: Item {
                implicitWidth: 6

                Rectangle {
                    anchors.right: parent.right
                    height: parent.height
                    width: scrollBar.hovered || scrollBar.pressed ? 6 : 4
                    radius: width / 2
                    color: Theme.withOpacity(Theme.primary,
                                             scrollBar.pressed ? 0.45 : scrollBar.hovered ? 0.35 : 0.22)
                    Behavior on width {
                        NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
                    }
                }
            }

            background: Item {
                implicitWidth: 8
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
        color: Theme.tertiary
        font: Theme.caption
        wrapMode: Text.Wrap
    }
}
