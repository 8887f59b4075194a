import QtQuick
import QtQuick.Controls
import Velmora

// One selectable entry of a sidebar list: a rounded tint while selected, a lighter one under the
// pointer, and the focus ring around the selected entry while the list has the keyboard focus.
// A press selects it.
Item {
    id: item

    property bool selected: false
    // Whether the list the entry belongs to has the keyboard focus (not from a click).
    property bool listHasFocus: false
    default property alias content: contentItem.data
    signal clicked

    width: parent ? parent.width : implicitWidth
    implicitHeight: contentItem.childrenRect.height + 2 * 5

    Rectangle {
        id: highlight
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: Theme.radius.small
        visible: item.selected || hover.hovered
        color: item.selected ? Theme.selectionTint : Theme.hoverTint

        FocusRing {
            shown: item.selected && item.listHasFocus
            inset: true
        }
    }

    Item {
        id: contentItem
        anchors {
            left: parent.left
            right: parent.right
            verticalCenter: parent.verticalCenter
            leftMargin: 16
            rightMargin: 16
        }
        height: childrenRect.height
    }

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: item.clicked()
    }
}
