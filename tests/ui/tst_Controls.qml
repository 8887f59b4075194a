import QtQuick
import QtTest
import Velmora

// The shared controls: symbols by name and the brand tile; the contrast arithmetic the theme's
// colours come from, and the smallest font it allows. (A TestCase is never drawn, so what is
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

        function test_contrastIsWCAGs_data() {
            return [
                { tag: "black on white", fg: "#000000", bg: "#ffffff", ratio: 21 },
                { tag: "the AA grey on white", fg: "#767676", bg: "#ffffff", ratio: 4.54 },
                { tag: "a shade lighter", fg: "#777777", bg: "#ffffff", ratio: 4.48 },
                { tag: "Adwaita-Dark's highlight as text", fg: "#15539e", bg: "#353535", ratio: 1.61 },
                { tag: "half-transparent black on white", fg: "#80000000", bg: "#ffffff", ratio: 4.0 },
            ]
        }

        function test_contrastIsWCAGs(data) {
            fuzzyCompare(Contrast.ratio(data.fg, data.bg), data.ratio, 0.01)
        }

        function test_derivedColoursReachTheirRatioAndNoMore() {
            const surfaces = ["#353535", "#2d2d2d", "#424242"]
            // The highlight as text: lightened until it reads, keeping its hue.
            const accent = Contrast.legible("#15539e", surfaces, 4.5)
            verify(Contrast.leastRatio(accent, surfaces) >= 4.5)
            verify(Contrast.leastRatio(accent, surfaces) < 5, "no lighter than it must be")
            fuzzyCompare(accent.hslHue, Qt.color("#15539e").hslHue, 0.01)
            // A colour that reads already stays as it is.
            verify(Qt.colorEqual(Contrast.legible("#ffffff", surfaces, 4.5), "#ffffff"))
            // Text at lower opacity: the least opacity that reads, never below the one preferred.
            const opacity = Contrast.opacityFor("#eeeeec", surfaces, 4.5, 0.3)
            verify(opacity > 0.3 && opacity < 1)
            verify(Contrast.leastRatio(Theme.withOpacity(Qt.color("#eeeeec"), opacity), surfaces) >= 4.5)
            compare(Contrast.opacityFor("#eeeeec", surfaces, 4.5, 0.95), 0.95)
            // A fill under white text: darkened until the text reads.
            const fill = Contrast.fillFor("#3584e4", "white", 4.5)
            verify(Contrast.ratio("white", fill) >= 4.5)
        }

        function test_noTextStyleIsSmallerThanTheDesktopsSmallFont() {
            const smallest = Desktop.smallFontPointSize(Theme.bodyPointSize)
            verify(smallest > 0 && smallest <= Theme.bodyPointSize)
            for (const style of [Theme.caption, Theme.callout, Theme.body, Theme.headline, Theme.title2])
                verify(style.pointSize >= smallest - 0.01, style.pointSize + " pt")
            verify(Theme.fixed(10).pixelSize >= smallest * 4 / 3 - 0.5)
            // Qt's default 9-point font has no small font of the theme's: a step below, 8 points.
            compare(Desktop.smallFontPointSize(9), 8)
            compare(Desktop.smallFontPointSize(12), 12 * 0.85)
        }
    }
}
