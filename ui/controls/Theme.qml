pragma Singleton
import QtQuick
import Velmora

// Colours, font styles and the few measures the views share, defined once.
//
// Colours follow the desktop's palette (light or dark). The surfaces are the palette's window and
// base colours and what the views lay over them (cards, the sidebar, hover and selection tints).
// Every foreground is derived from the palette to reach WCAG 2.1 AA on all of those surfaces:
// 4.5:1 for text, 3:1 for symbols and focus rings. Primary is the text colour; secondary and
// tertiary are the same at lower opacity (as faint as that allows); accent is the highlight,
// darkened or lightened as far as it must be to read as text on the surfaces; accentFill is the
// highlight as a fill under accentText. Green and orange are fixed hues treated the same way.
//
// Font styles are sizes and weights relative to the desktop's default font (body), in the
// proportions of a 13-point body: headline 13 semibold, callout 12, caption 10, title-2 17; no
// style is smaller than the desktop's small font.
QtObject {
    id: theme

    readonly property SystemPalette palette: SystemPalette {
        colorGroup: SystemPalette.Active
    }
    readonly property bool isDark: palette.window.hslLightness < 0.5

    // --- surfaces ---
    readonly property color window: palette.window
    readonly property color base: palette.base
    // A surface lifted from the window (grouped form sections, dialogs): the base colour on light
    // desktops, a lighter grey on dark ones.
    readonly property color card: isDark ? Qt.tint(window, Qt.rgba(1, 1, 1, 0.05)) : base
    // The settings window's sidebar, a shade off the window.
    readonly property color sidebar: isDark ? Qt.darker(window, 1.12) : Qt.tint(window, Qt.rgba(1, 1, 1, 0.45))
    // Laid over a surface: under the pointer, and for the selected entry of a list or tab bar.
    readonly property color hoverTint: withOpacity(primary, 0.06)
    readonly property color selectionTint: withOpacity(primary, isDark ? 0.14 : 0.1)
    // The highlight laid lightly over a surface (a targeted drop strip, the update banner).
    readonly property color accentTint: withOpacity(accentFill, 0.12)

    // Every opaque colour text may stand on.
    readonly property var surfaces: [window, base, card, sidebar,
        Qt.tint(window, selectionTint), Qt.tint(sidebar, selectionTint), Qt.tint(card, selectionTint),
        Qt.tint(card, hoverTint), Qt.tint(window, accentTint)]

    // --- foregrounds ---
    readonly property color primary: palette.windowText
    readonly property real tertiaryOpacity: Contrast.opacityFor(palette.windowText, surfaces, 4.6, 0.5)
    readonly property real secondaryOpacity: Math.min(1, Math.max(0.72, tertiaryOpacity + 0.12))
    readonly property color secondary: withOpacity(primary, secondaryOpacity)
    readonly property color tertiary: withOpacity(primary, tertiaryOpacity)
    readonly property color accent: Contrast.legible(palette.highlight, surfaces, 4.6)
    readonly property color accentText: palette.highlightedText
    readonly property color accentFill: Contrast.fillFor(palette.highlight, palette.highlightedText, 4.6)
    readonly property color green: Contrast.legible(isDark ? "#30d158" : "#1f9d47", surfaces, 4.6)
    readonly property color orange: Contrast.legible(isDark ? "#ff9f0a" : "#d46b08", surfaces, 4.6)
    // Green as a fill under white text (the savings badge).
    readonly property color greenFill: Contrast.fillFor("#1f9d47", "white", 4.6)
    // Keyboard focus: a ring around the focused control, apart from it.
    readonly property color focusRing: accent
    readonly property real focusRingWidth: 2
    readonly property real focusRingGap: 2
    // Red for an action that cannot be undone, as the label of a button on the button colour.
    readonly property color destructive: Contrast.legible(isDark ? "#ff7b72" : "#c01c28", [palette.button], 4.6)

    // --- measures ---
    // Corner radii: small controls, thumbnails and list highlights; banners, rows and form
    // sections; the drop strip, tiles and dialogs; cards.
    readonly property QtObject radius: QtObject {
        readonly property real small: 6
        readonly property real medium: 8
        readonly property real large: 10
        readonly property real card: 12
    }
    // How long the pointer rests before a tooltip shows, in milliseconds.
    readonly property int toolTipDelay: 700
    // Hover and state changes.
    readonly property int quickAnimation: 120

    // --- fonts ---
    // The desktop's default font, in points.
    readonly property font defaultFont: Qt.application.font
    readonly property real bodyPointSize: defaultFont.pointSize > 0 ? defaultFont.pointSize
                                                                      : defaultFont.pixelSize * 0.75
    readonly property real smallestPointSize: Desktop.smallFontPointSize(bodyPointSize)

    readonly property font body: sized(13)
    readonly property font headline: sized(13, Font.DemiBold)
    readonly property font callout: sized(12)
    readonly property font caption: sized(10)
    readonly property font title2: sized(17)

    // A colour at the given opacity (0 to 1).
    function withOpacity(color, opacity) {
        return Qt.rgba(color.r, color.g, color.b, color.a * opacity)
    }

    // The default font scaled as a style of `points` on a 13-point body would be, but never below
    // the desktop's small font.
    function sized(points, weight) {
        return Qt.font({
            family: defaultFont.family,
            pointSize: Math.max(bodyPointSize * points / 13, smallestPointSize),
            weight: weight === undefined ? Font.Normal : weight
        })
    }

    // A font style in another weight.
    function weighted(style, weight) {
        return Qt.font({ family: style.family, pointSize: style.pointSize, weight: weight })
    }

    // A size in pixels that is the design's own (the savings card, the guide's titles), never
    // below the desktop's small font.
    function fixed(pixels, weight) {
        return Qt.font({
            family: defaultFont.family,
            pixelSize: Math.round(Math.max(pixels, smallestPointSize * 4 / 3)),
            weight: weight === undefined ? Font.Normal : weight
        })
    }
}
