import QtQuick
import QtQuick.Controls
import Velmora

// One selectable entry of a sidebar list: a rounded highlight while selected (in the accent colour
// while the list has the keyboard focus), a press selects it.
Item {
    id: item

    property bool selected: false
    // Whether the list the entry belongs to has the keyboard focus.
    property bool listHasFocus: false
    default property alias content: contentItem.data
    signal clicked

    width: parent ? parent.width : implicitWidth
    implicitHeight: contentItem.childrenRect.height + 2 * 5

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: 6
        visible: item.selected || hover.hovered
        color: item.selected ? Theme.withOpacity(Theme.accent, item.listHasFocus ? 0.3 : 0.18)
                             : Theme.withOpacity(Theme.primary, 0.05)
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
