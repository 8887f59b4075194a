import QtQuick

// One line of text whose characters roll when it changes, like the wheels of a counter counting
// up: a character that differs slides up out of its cell while its successor slides in from
// below. Characters are matched from the end, so a unit such as " MB" stays put while the figure
// in front of it grows; cells that appear roll in, cells that go drop out at once, and the others
// glide to their new places. The first text is shown without a roll.
Item {
    id: root

    property string text
    property font font
    property color color: "black"
    // The length of one roll, in milliseconds.
    property int duration: 380

    implicitWidth: cells.implicitWidth
    implicitHeight: metrics.height

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: metrics
        font: root.font
    }

    ListModel {
        id: characters
    }

    property bool _rolls: false

    function _apply(animated) {
        root._rolls = animated
        const next = root.text
        // Drop or add cells at the front so the ends line up, then change the cells that differ.
        while (characters.count > next.length)
            characters.remove(0)
        const added = next.length - characters.count
        for (let i = 0; i < added; ++i)
            characters.insert(0, { character: next.charAt(added - 1 - i) })
        for (let i = added; i < next.length; ++i) {
            if (characters.get(i).character !== next.charAt(i))
                characters.setProperty(i, "character", next.charAt(i))
        }
    }

    onTextChanged: _apply(true)
    Component.onCompleted: _apply(false)

    Row {
        id: cells

        move: Transition {
            enabled: root._rolls
            NumberAnimation {
                property: "x"
                duration: root.duration
                easing.type: Easing.OutCubic
            }
        }

        Repeater {
            model: characters

            delegate: Item {
                id: cell

                required property string character
                // What the cell showed before the roll that is running (or last ran).
                property string previous: ""
                property string shown: ""
                // 0 at the start of a roll, 1 when the new character is in place.
                property real progress: 1

                width: incoming.implicitWidth
                height: metrics.height
                clip: progress < 1

                function roll(from) {
                    previous = from
                    shown = character
                    if (root._rolls) {
                        progress = 0
                        rolling.restart()
                    }
                }

                onCharacterChanged: roll(shown)
                Component.onCompleted: roll("")

                NumberAnimation {
                    id: rolling
                    target: cell
                    property: "progress"
                    from: 0
                    to: 1
                    duration: root.duration
                    easing.type: Easing.OutCubic
                }

                Behavior on width {
                    enabled: root._rolls
                    NumberAnimation {
                        duration: root.duration
                        easing.type: Easing.OutCubic
                    }
                }

                Text {
                    visible: cell.progress < 1 && cell.previous !== ""
                    y: -cell.height * cell.progress
                    opacity: 1 - cell.progress
                    text: cell.previous
                    textFormat: Text.PlainText
                    font: root.font
                    color: root.color
                }

                Text {
                    id: incoming
                    y: cell.height * (1 - cell.progress)
                    opacity: 0.25 + 0.75 * cell.progress
                    text: cell.shown
                    textFormat: Text.PlainText
                    font: root.font
                    color: root.color
                }
            }
        }
    }
}
