import QtQuick
import QtQuick.Controls
import Velmora

// A web link as plain text in the accent colour: underlined under the pointer or with the keyboard
// focus; a click, Return, Enter or Space opens `url` in the browser. Its tooltip is the address.
Text {
    id: link

    property url url

    textFormat: Text.PlainText
    color: Theme.accent
    font.family: Theme.body.family
    font.pointSize: Theme.body.pointSize
    font.underline: hover.hovered || activeFocus
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: open()

    function open() {
        Desktop.openURL(url)
    }

    Keys.onReturnPressed: open()
    Keys.onEnterPressed: open()
    Keys.onSpacePressed: open()

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: link.open()
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: String(url)
    ToolTip.delay: Theme.toolTipDelay

    FocusRing {
        shown: link.activeFocus
        targetRadius: 2
    }
}
