import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The first-run guide: welcome, the folders to watch, the clipboard, then the chosen rules go to
// AppState.completeOnboarding and the window closes (finished()). Closing the window before that
// leaves onboarding incomplete, so the guide opens again at the next launch.
//
// The first folder card watches where this desktop saves screenshots (FolderAccess.screenshotsFolder:
// GNOME's Screenshots folder, Spectacle's or XFCE's save folder, else Screenshots in Pictures, else
// the Desktop) and is named after that folder.
DesktopPane {
    id: view

    // Ends the guide; the window manager closes the window on it.
    signal finished()

    // Set by the window manager.
    property int pageCount: 3

    // 0 welcome, 1 folders, 2 (or more) clipboard.
    property int page: 0
    property bool watchScreenshots: true
    property bool watchDownloads: false
    property bool copyToClipboard: true
    // On for a first run; on a later run whether Velmora starts at login now (set once built).
    property bool openAtLogin: true
    // The folders whose last access request failed.
    property var deniedPaths: []
    // Of those, the ones that do not exist (the others may not be read).
    property var missingPaths: []

    // The folders the cards watch, looked up once per window (tests set them).
    readonly property var screenshotsFolder: FolderAccess.screenshotsFolder()
    property string screenshotsPath: screenshotsFolder.path
    property string screenshotsName: screenshotsFolder.name
    // The desktop itself says it saves there (and may not have made the folder yet).
    property bool screenshotsFromDesktop: screenshotsFolder.fromDesktop
    property string downloadsPath: FolderAccess.downloadsPath

    implicitWidth: 560
    implicitHeight: 520

    Component.onCompleted: {
        openAtLogin = !AppState.config.hasCompletedOnboarding || Desktop.isLaunchAtLoginEnabled()
    }

    function isDenied(path) {
        return deniedPaths.indexOf(path) >= 0
    }

    function isMissing(path) {
        return missingPaths.indexOf(path) >= 0
    }

    // Records what a request found: nothing (readable), a missing folder or an unreadable one.
    function setDenied(path, denied, missing) {
        const others = deniedPaths.filter(p => p !== path)
        deniedPaths = denied ? others.concat([path]) : others
        const otherMissing = missingPaths.filter(p => p !== path)
        missingPaths = denied && missing ? otherMissing.concat([path]) : otherMissing
    }

    // Asks whether the folder may be read; the answer updates deniedPaths, even when it comes after
    // the page changed. The switch stays as the user set it. The screenshot folder the desktop names
    // is made first when its tool has not made it yet.
    function requestAccess(path) {
        const target = view
        const createIfMissing = path === screenshotsPath && screenshotsFromDesktop
        FolderAccess.request(path, answer => {
            // The window may have closed meanwhile.
            if (target && typeof target.setDenied === "function")
                target.setDenied(path, answer !== FolderAccess.Readable, answer === FolderAccess.Missing)
        }, createIfMissing)
    }

    function advance() {
        if (page <= 0) {
            page = 1
        } else if (page === 1) {
            if (watchScreenshots)
                requestAccess(screenshotsPath)
            if (watchDownloads)
                requestAccess(downloadsPath)
            page = 2
        } else {
            finish()
        }
    }

    function finish() {
        const rules = []
        if (watchScreenshots) {
            const rule = RuleChoices.screenshotOptimizer(screenshotsPath)
            rule.copyToClipboard = copyToClipboard
            rules.push(rule)
        }
        if (watchDownloads)
            rules.push(RuleChoices.webReady(downloadsPath))
        AppState.completeOnboarding(rules)
        if (openAtLogin !== Desktop.isLaunchAtLoginEnabled())
            Desktop.setLaunchAtLogin(openAtLogin)
        finished()
    }

    // A font style's size in pixels, for symbols drawn beside text of that style.
    function pixels(style) {
        return style.pixelSize > 0 ? style.pixelSize : style.pointSize * 4 / 3
    }
    // Symbols fill about four fifths of their box, so a symbol as tall as a font's letters is drawn
    // in a box a little larger than the font.
    function symbolSize(style) {
        return Math.round(pixels(style) * 1.2)
    }

    // The standard card: 14 pt in, the primary colour at 4 % behind, corners of 12.
    component Card: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 28
        radius: Theme.radius.card
        color: Theme.withOpacity(Theme.primary, 0.04)

        RowLayout {
            id: inner
            anchors.fill: parent
            anchors.margins: 14
            spacing: 12
        }
    }

    component PageTitle: ColumnLayout {
        property alias title: titleLabel.text
        property alias subtitle: subtitleLabel.text
        Layout.fillWidth: true
        spacing: 4

        Text {
            id: titleLabel
            Layout.fillWidth: true
            textFormat: Text.PlainText
            font: Theme.fixed(22, Font.Bold)
            color: Theme.primary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            id: subtitleLabel
            Layout.fillWidth: true
            textFormat: Text.PlainText
            font: Theme.body
            color: Theme.secondary
            wrapMode: Text.WordWrap
        }
    }

    component Badge: Rectangle {
        property alias text: badgeLabel.text
        implicitWidth: badgeLabel.implicitWidth + 12
        implicitHeight: badgeLabel.implicitHeight + 4
        radius: Theme.radius.small
        color: Theme.withOpacity(Theme.primary, 0.08)

        Label {
            id: badgeLabel
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font: Theme.weighted(Theme.caption, Font.Medium)
            color: Theme.primary
        }
    }

    component FolderCard: Card {
        id: card

        property bool isOn
        property string path
        property string name
        property string presetName
        property string detail
        readonly property bool denied: view.isDenied(path)
        readonly property bool missing: view.isMissing(path)
        signal switched(bool on)

        Symbol {
            Layout.alignment: Qt.AlignTop
            name: "folder.fill"
            size: view.symbolSize(Theme.title2)
            color: Theme.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3

            RowLayout {
                spacing: 6
                Label {
                    text: card.name
                    textFormat: Text.PlainText
                    font: Theme.weighted(Theme.body, Font.DemiBold)
                    color: Theme.primary
                }
                Badge {
                    text: card.presetName
                }
            }
            Label {
                Layout.fillWidth: true
                text: card.detail
                textFormat: Text.PlainText
                font: Theme.callout
                color: Theme.secondary
                wrapMode: Text.WordWrap
            }
            WarningRow {
                objectName: "warningRow"
                visible: card.denied
                Layout.fillWidth: true
                Layout.topMargin: 3
                message: card.missing ? qsTr("This folder doesn't exist.")
                                      : qsTr("Velmora wasn't allowed to read this folder.")
                messageColor: Theme.orange
                actionText: card.missing ? "" : qsTr("Open Settings")
                onActionTriggered: FolderAccess.openPrivacySettings(card.path)
            }
        }
        FormSwitch {
            objectName: "toggle"
            Layout.alignment: Qt.AlignTop
            checked: card.isOn
            Accessible.name: card.name
            onToggled: {
                card.switched(checked)
                if (checked)
                    view.requestAccess(card.path)
                else
                    view.setDenied(card.path, false)
            }
        }
    }

    component Step: ColumnLayout {
        id: step
        property string symbol
        property alias title: stepTitle.text
        property alias subtitle: stepSubtitle.text
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 1
        spacing: 6

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 40
            implicitHeight: 40
            radius: Theme.radius.large
            color: Theme.withOpacity(Theme.accentFill, 0.1)

            Symbol {
                anchors.centerIn: parent
                name: step.symbol
                size: Math.round(18 * 1.2)
                color: Theme.accent
            }
        }
        Label {
            id: stepTitle
            Layout.fillWidth: true
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: Theme.weighted(Theme.callout, Font.DemiBold)
            color: Theme.primary
            wrapMode: Text.WordWrap
        }
        Label {
            id: stepSubtitle
            Layout.fillWidth: true
            textFormat: Text.PlainText
            Layout.topMargin: -4
            horizontalAlignment: Text.AlignHCenter
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.WordWrap
        }
    }

    component StepArrow: Symbol {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 10
        name: "arrow.right"
        size: 20
        color: Theme.tertiary
    }

    component Note: RowLayout {
        id: note
        property string symbol
        property alias text: noteLabel.text
        Layout.fillWidth: true
        spacing: 8

        // The symbol sits on the text's first line.
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 16
            implicitHeight: calloutMetrics.height
            Symbol {
                anchors.centerIn: parent
                name: note.symbol
                size: view.symbolSize(Theme.callout)
                color: Theme.secondary
            }
        }
        Label {
            id: noteLabel
            Layout.fillWidth: true
            textFormat: Text.PlainText
            font: Theme.callout
            color: Theme.secondary
            wrapMode: Text.WordWrap
        }
    }

    FontMetrics {
        id: calloutMetrics
        font: Theme.callout
    }

    Component {
        id: welcomePage

        Item {
            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width
                spacing: 18

                BrandTile {
                    Layout.alignment: Qt.AlignHCenter
                    size: 64
                }
                Text {
                    id: headline
                    // A headline too long for one line is broken into lines of even length
                    // rather than leaving one word on the last.
                    readonly property real available: parent.width
                    readonly property int lines: Math.ceil(headlineMetrics.width / available)
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: lines <= 1 ? available
                                                      : Math.min(available, headlineMetrics.width * (1 / lines + 0.1))
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Every new image, automatically smaller")
                    textFormat: Text.PlainText
                    font: Theme.fixed(24, Font.Bold)
                    color: Theme.primary
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text

                    TextMetrics {
                        id: headlineMetrics
                        font: headline.font
                        text: headline.text
                    }
                }
                Label {
                    Layout.fillWidth: true
                    Layout.maximumWidth: 440
                    Layout.alignment: Qt.AlignHCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Velmora sits in your system tray and shrinks new screenshots, AI images and downloads the moment they land. Nothing is uploaded; it all happens on your computer.")
                    textFormat: Text.PlainText
                    font: Theme.body
                    color: Theme.secondary
                    wrapMode: Text.WordWrap
                }
                ShrinkDemo {
                    objectName: "shrinkDemo"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 6
                }
            }
        }
    }

    Component {
        id: foldersPage

        Item {
            ColumnLayout {
                width: parent.width
                spacing: 12

                PageTitle {
                    title: qsTr("Choose folders to watch")
                    subtitle: qsTr("You can change these and add more in Settings at any time.")
                }
                FolderCard {
                    objectName: "screenshotsCard"
                    isOn: view.watchScreenshots
                    onSwitched: on => view.watchScreenshots = on
                    path: view.screenshotsPath
                    name: view.screenshotsName
                    presetName: qsTr("Screenshot Optimizer")
                    detail: qsTr("Shrinks screenshots in place and keeps them PNG. Originals go to the Trash, one click to restore.")
                }
                FolderCard {
                    objectName: "downloadsCard"
                    isOn: view.watchDownloads
                    onSwitched: on => view.watchDownloads = on
                    path: view.downloadsPath
                    name: qsTr("Downloads")
                    presetName: qsTr("Web Ready")
                    detail: qsTr("Saves a smaller copy of each AI image or download. The copy is WebP, capped at 2560 px wide.")
                }
                Card {
                    Symbol {
                        Layout.preferredWidth: 23
                        Layout.alignment: Qt.AlignVCenter
                        name: "power"
                        size: view.symbolSize(Theme.title2)
                        color: Theme.accent
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Open Velmora at login")
                            textFormat: Text.PlainText
                            font: Theme.weighted(Theme.body, Font.DemiBold)
                            color: Theme.primary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Keeps watching your folders after you restart your computer.")
                            textFormat: Text.PlainText
                            font: Theme.callout
                            color: Theme.secondary
                            wrapMode: Text.WordWrap
                        }
                    }
                    FormSwitch {
                        objectName: "loginSwitch"
                        checked: view.openAtLogin
                        Accessible.name: qsTr("Open Velmora at login")
                        onToggled: view.openAtLogin = checked
                    }
                }
            }
        }
    }

    Component {
        id: clipboardPage

        Item {
            ColumnLayout {
                width: parent.width
                spacing: 14

                PageTitle {
                    title: qsTr("Screenshot, then Ctrl+V")
                    subtitle: view.screenshotsFromDesktop
                        ? qsTr("Your desktop saves screenshots in your %1 folder. Velmora can also put the compressed version on your clipboard, so you paste it straight into a chat or ticket instead of dragging the file.").arg(view.screenshotsName)
                        : qsTr("Velmora can put the compressed version of each new screenshot on your clipboard, so you paste it straight into a chat or ticket instead of dragging the file.")
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 8
                    // One element for assistive technology.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: qsTr("Take a screenshot with Print Screen, as usual. Velmora shrinks it and copies it for you. Press Ctrl+V in GitHub, Slack, Linear or Notion.")

                    Step {
                        symbol: "camera.viewfinder"
                        title: qsTr("Take a screenshot")
                        subtitle: qsTr("Print Screen, as usual")
                    }
                    StepArrow {}
                    Step {
                        symbol: "rectangle.compress.vertical"
                        title: qsTr("Velmora shrinks it")
                        subtitle: qsTr("and copies it for you")
                    }
                    StepArrow {}
                    Step {
                        symbol: "doc.on.clipboard"
                        title: qsTr("Press Ctrl+V")
                        subtitle: qsTr("GitHub, Slack, Linear, Notion")
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: clipboardRow.implicitHeight + 28
                    radius: Theme.radius.card
                    color: Theme.withOpacity(Theme.accentFill, 0.08)
                    border.width: 1
                    border.color: Theme.withOpacity(Theme.accentFill, 0.35)

                    RowLayout {
                        id: clipboardRow
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            // Like the switch, its label is disabled while nothing is watched.
                            enabled: view.watchScreenshots
                            opacity: enabled ? 1 : 0.5
                            Label {
                                Layout.fillWidth: true
                                text: qsTr("Copy each compressed screenshot to the clipboard")
                                textFormat: Text.PlainText
                                font: Theme.weighted(Theme.body, Font.Medium)
                                color: Theme.primary
                                wrapMode: Text.WordWrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: qsTr("This replaces whatever you copied last, every time a new image lands in your %1 folder. You can change it per folder in Settings.").arg(view.screenshotsName)
                                textFormat: Text.PlainText
                                font: Theme.callout
                                color: Theme.primary
                                wrapMode: Text.WordWrap
                            }
                        }
                        FormSwitch {
                            objectName: "clipboardSwitch"
                            Layout.alignment: Qt.AlignTop
                            enabled: view.watchScreenshots
                            checked: view.copyToClipboard
                            Accessible.name: qsTr("Copy each compressed screenshot to the clipboard")
                            onToggled: view.copyToClipboard = checked
                        }
                    }
                }

                Note {
                    objectName: "notWatchingNote"
                    visible: !view.watchScreenshots
                    symbol: "exclamationmark.circle"
                    text: qsTr("Velmora isn't watching your %1 folder, so there are no screenshots to copy. Go back and switch %1 on to use this.").arg(view.screenshotsName)
                }
                Note {
                    symbol: "clock"
                    text: qsTr("Your desktop may copy a screenshot to the clipboard as well; with this switch on, Velmora's smaller copy takes its place once the screenshot is shrunk.")
                }
                // Said before the first check goes out, which waits until the guide is finished.
                Note {
                    objectName: "updateCheckNote"
                    visible: UpdateController.hasFeed
                    symbol: "arrow.down.circle.fill"
                    text: qsTr("Velmora checks for updates once a day. You can turn this off in Settings.")
                }
            }
        }
    }

    Loader {
        id: pageLoader
        objectName: "page"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: footer.top
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.topMargin: 28
        anchors.bottomMargin: 8
        sourceComponent: view.page <= 0 ? welcomePage : view.page === 1 ? foldersPage : clipboardPage
    }

    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: footerRow.implicitHeight + 40

        RowLayout {
            id: footerRow
            anchors.fill: parent
            anchors.leftMargin: 32
            anchors.rightMargin: 32
            anchors.topMargin: 20
            anchors.bottomMargin: 20
            spacing: 8

            Row {
                objectName: "dots"
                spacing: 7
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Step %1 of %2").arg(view.page + 1).arg(view.pageCount)

                Repeater {
                    model: view.pageCount
                    Rectangle {
                        required property int index
                        width: 7
                        height: 7
                        radius: width / 2
                        color: index === view.page ? Theme.accent : Theme.withOpacity(Theme.primary, 0.15)
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
            PushButton {
                objectName: "backButton"
                visible: view.page >= 1
                text: qsTr("Back")
                onClicked: view.page -= 1
            }
            PushButton {
                id: mainButton
                objectName: "mainButton"
                prominent: true
                text: view.page + 1 === view.pageCount ? qsTr("Start Velmora") : qsTr("Continue")
                onClicked: view.advance()
            }
        }
    }

    // The main button is the default one: Return (or Enter) presses it wherever the focus is.
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: mainButton.clicked()
    }
}
