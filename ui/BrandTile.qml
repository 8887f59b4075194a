import QtQuick
import Velmora

// The brand tile: the brand gradient in a rounded square with the compress symbol in white.
BrandGradient {
    id: tile

    property real size: 30

    width: size
    height: size
    radius: 0.26 * size

    Symbol {
        anchors.centerIn: parent
        name: "rectangle.compress.vertical"
        color: "white"
        size: 0.5 * tile.size
    }
}
