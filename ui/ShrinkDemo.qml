import QtQuick
import QtQuick.Controls
import Velmora

// The welcome page's little story: a 4.2 MB image card, an arrow, and the same image at 860 KB,
// which shrinks with a spring 0.6 s after the demo appears and gets its "−80%" badge. With reduced
// motion it jumps to the shrunk state instead. One accessible element.
Item {
    id: demo

    // The desktop's wish for less motion; tests set it.
    property bool reduceMotion: Motion.reduced
    property bool shrunk: false

    // A spring that settles like one with a 0.9 s response and 0.75 damping: Qt steps its spring
    // every 16 ms, adding spring × distance − damping × velocity to the velocity, so spring is
    // 0.016 × (2π / 0.9)² and damping 0.016 × 2 × 0.75 × (2π / 0.9).
    readonly property real springStrength: 0.016 * Math.pow(2 * Math.PI / 0.9, 2)
    readonly property real springDamping: 0.016 * 2 * 0.75 * (2 * Math.PI / 0.9)

    implicitWidth: row.implicitWidth
    implicitHeight: 120

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("A 4.2 megabyte screenshot becomes 860 kilobytes")

    // Runs once each time the demo is shown (the page builds a new one); leaving the page destroys
    // it and the timer with it.
    Timer {
        interval: 600
        running: !demo.shrunk
        onTriggered: demo.shrunk = true
    }

    component FileCard: Item {
        id: card

        property string sizeText
        property color tint
        property real cardScale: 1

        implicitWidth: 96
        implicitHeight: tile.height + 6 + label.implicitHeight
        scale: cardScale
        Accessible.ignored: true

        BrandGradient {
            id: tile
            width: 96
            height: 64
            radius: Theme.radius.medium
            opacity: 0.85
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Symbol {
            anchors.centerIn: tile
            name: "photo"
            size: 22
            color: Qt.rgba(1, 1, 1, 0.9)
        }
        Label {
            id: label
            anchors.top: tile.bottom
            anchors.topMargin: 6
            anchors.horizontalCenter: parent.horizontalCenter
            text: card.sizeText
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.callout, Font.DemiBold)
            color: card.tint
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 18

        FileCard {
            anchors.verticalCenter: parent.verticalCenter
            sizeText: qsTr("4.2 MB")
            tint: Theme.secondary
        }

        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.right"
            size: 20
            color: Theme.tertiary
            Accessible.ignored: true
        }

        FileCard {
            id: shrinking
            objectName: "shrinkingCard"
            anchors.verticalCenter: parent.verticalCenter
            sizeText: qsTr("860 KB")
            tint: Theme.green
            cardScale: demo.shrunk ? 0.62 : 1

            Behavior on cardScale {
                enabled: !demo.reduceMotion
                SpringAnimation {
                    spring: demo.springStrength
                    damping: demo.springDamping
                    epsilon: 0.002
                }
            }
        }
    }

    // The badge stays legible: it is not scaled with the card but follows its top-trailing corner,
    // 14 pt to the right and 8 pt up.
    Rectangle {
        id: badge
        objectName: "badge"
        readonly property real cornerX: row.x + shrinking.x + shrinking.width * (1 + shrinking.scale) / 2
        readonly property real cornerY: row.y + shrinking.y + shrinking.height * (1 - shrinking.scale) / 2
        x: cornerX + 14 - width
        y: cornerY - 8
        width: badgeLabel.implicitWidth + 14
        height: badgeLabel.implicitHeight + 6
        radius: height / 2
        color: Theme.greenFill
        opacity: demo.shrunk ? 1 : 0
        Accessible.ignored: true

        Behavior on opacity {
            enabled: !demo.reduceMotion
            SpringAnimation {
                spring: demo.springStrength
                damping: demo.springDamping
                epsilon: 0.002
            }
        }

        Label {
            id: badgeLabel
            anchors.centerIn: parent
            text: qsTr("\u221280%")
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.caption, Font.Bold)
            color: "white"
        }
    }
}
