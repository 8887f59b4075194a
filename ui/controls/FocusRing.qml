import QtQuick
import Velmora

// The keyboard focus of a control: a ring in the focus colour a little apart from it, shown while
// the control has focus that came from the keyboard. Laid around its parent (or, with `inset`,
// just inside it, where the parent's surroundings clip: the rows of a scrolling list).
Rectangle {
    id: ring

    // Whether to show the ring; by default the parent's visual focus (a control's) or, for a
    // plain item, its active focus unless a click gave it.
    property bool shown: parent ? (parent.visualFocus !== undefined ? parent.visualFocus
                                                                    : parent.activeFocus && parent.focusReason !== Qt.MouseFocusReason)
                                : false
    property bool inset: false
    // The corner radius of what it surrounds.
    property real targetRadius: Theme.radius.small

    readonly property real outset: inset ? -1 : Theme.focusRingGap + Theme.focusRingWidth

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -outset
    radius: Math.max(0, targetRadius + outset)
    visible: shown
    color: "transparent"
    border.width: Theme.focusRingWidth
    border.color: Theme.focusRing
    // Above the parent's content, below nothing else of it.
    z: 1000
}
