pragma Singleton
import QtQuick

// Colours and font styles, defined once. Colours follow the desktop's palette (light or dark):
// primary is its text colour, secondary and tertiary the same at lower opacity, accent its
// highlight. Green and orange are fixed, chosen to read on both (the brand gradient is BrandGradient).
// Font styles are sizes and weights relative to the desktop's default font (body), in the
// proportions of a 13-point body: headline 13 semibold, callout 12, caption 10, title-2 17.
QtObject {
    id: theme

    readonly property SystemPalette palette: SystemPalette {
        colorGroup: SystemPalette.Active
    }
    readonly property bool isDark: palette.window.hslLightness < 0.5

    readonly property color primary: palette.windowText
    readonly property color secondary: withOpacity(primary, isDark ? 0.55 : 0.5)
    readonly property color tertiary: withOpacity(primary, isDark ? 0.3 : 0.28)
    readonly property color accent: palette.highlight
    readonly property color accentText: palette.highlightedText
    readonly property color window: palette.window
    readonly property color base: palette.base
    // A surface lifted from the window (grouped form sections, dialogs): the base colour on light
    // desktops, a lighter grey on dark ones.
    readonly property color card: isDark ? Qt.tint(window, Qt.rgba(1, 1, 1, 0.05)) : base
    readonly property color green: isDark ? "#30d158" : "#1f9d47"
    readonly property color orange: isDark ? "#ff9f0a" : "#d46b08"

    // The desktop's default font, in points.
    readonly property font defaultFont: Qt.application.font
    readonly property real bodyPointSize: defaultFont.pointSize > 0 ? defaultFont.pointSize
                                                                      : defaultFont.pixelSize * 0.75

    readonly property font body: sized(13)
    readonly property font headline: sized(13, Font.DemiBold)
    readonly property font callout: sized(12)
    readonly property font caption: sized(10)
    readonly property font title2: sized(17)

    // A colour at the given opacity (0 to 1).
    function withOpacity(color, opacity) {
        return Qt.rgba(color.r, color.g, color.b, color.a * opacity)
    }

    // The default font scaled as a style of `points` on a 13-point body would be.
    function sized(points, weight) {
        return Qt.font({
            family: defaultFont.family,
            pointSize: bodyPointSize * points / 13,
            weight: weight === undefined ? Font.Normal : weight
        })
    }

    // A font style in another weight.
    function weighted(style, weight) {
        return Qt.font({ family: style.family, pointSize: style.pointSize, weight: weight })
    }
}
