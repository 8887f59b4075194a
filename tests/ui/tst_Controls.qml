import QtQuick
import QtTest
import Velmora

// The shared controls: symbols by name and the brand tile. (A TestCase is never drawn, so what is
// grabbed lives in a visible root item.)
Item {
    id: root
    width: 200
    height: 200

    Component {
        id: symbolComponent
        Symbol {}
    }

    Component {
        id: tileComponent
        BrandTile {}
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function test_everyNamedSymbolExists_data() {
            return ["rectangle.compress.vertical", "pause.rectangle", "gearshape.fill", "gearshape",
                    "pause.fill", "play.fill", "arrow.down.doc", "arrow.down.doc.fill",
                    "arrow.down.circle.fill", "exclamationmark.triangle.fill", "exclamationmark.circle",
                    "checkmark.circle.fill", "checkmark", "xmark", "photo", "doc.on.doc",
                    "doc.on.clipboard", "folder", "folder.fill", "folder.badge.plus",
                    "arrow.uturn.backward", "arrow.right", "plus", "minus", "power",
                    "camera.viewfinder", "clock"].map(name => ({ tag: name, name: name }))
        }

        function test_everyNamedSymbolExists(data) {
            verify(createTemporaryObject(symbolComponent, root, { name: data.name }).isValid)
        }

        function test_symbolIsTintedAndSized() {
            const symbol = createTemporaryObject(symbolComponent, root,
                                                 { name: "minus", color: "#ff0000", size: 24 })
            compare(symbol.width, 24)
            compare(symbol.height, 24)
            verify(!createTemporaryObject(symbolComponent, root, { name: "../minus" }).isValid)
            waitForRendering(symbol)
            const image = grabImage(symbol)
            // The bar of "minus" crosses the centre in the tint; the corners stay clear.
            compare(image.pixel(12, 12), Qt.rgba(1, 0, 0, 1))
            compare(image.pixel(1, 1), Qt.rgba(1, 1, 1, 1))
        }

        function test_brandTileGradientRunsCornerToCorner() {
            const tile = createTemporaryObject(tileComponent, root, { size: 64 })
            compare(tile.radius, 0.26 * 64)
            waitForRendering(tile)
            const image = grabImage(tile)
            const start = image.pixel(8, 8)
            const end = image.pixel(56, 56)
            // Blue at the top-leading corner, violet at the bottom-trailing one.
            verify(start.b > 0.9 && start.r < 0.4, "top-leading is the brand blue: " + start)
            verify(end.r > 0.45 && end.g < 0.4, "bottom-trailing is the brand violet: " + end)
        }
    }
}
