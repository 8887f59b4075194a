import QtQuick
import QtQuick.Controls
import QtTest
import Velmora
import VelmoraTest

// Names, paths and messages from outside are shown as they are, never read as markup: a file
// named "<h1>HUGE<h1>.png", a notice with an <img> element, a folder named like a heading, go
// through the real views and come out as the same characters on one line. No text of any view
// takes markup.
DesktopPane {
    id: root
    width: 800
    height: 900

    readonly property string heading: "<h1>HUGE<h1>.png"
    readonly property string image: "Couldn’t save <img src=\"file:///etc/hostname\" width=400 height=400> in “Desktop”."
    readonly property string folderName: "<h1>Big<h1> & <b>bold<b>"

    Component {
        id: popover
        PopoverView {
            width: 348
        }
    }
    Component {
        id: settings
        SettingsView {
            width: 760
            height: 560
        }
    }
    Component {
        id: onboarding
        OnboardingView {
            width: 560
            height: 520
        }
    }
    Component {
        id: plain
        Text {
            font: Theme.callout
        }
    }

    TestCase {
        name: "PlainText"
        when: windowShown

        property string markupFolder

        function initTestCase() {
            UiTestSupport.startAppState()
            UiTestSupport.addRecordNamed(root.heading)
            UiTestSupport.failFile(root.image)
            markupFolder = UiTestSupport.temporaryFolder() + "/" + root.folderName
            verify(UiTestSupport.makeFolder(markupFolder))
            AppState.addRule(RuleChoices.newFolderRule(markupFolder))
        }

        // The text item under `view` that shows `text`, as it is.
        function shown(view, text) {
            const found = []
            const walk = item => {
                if (item.text === text && item.lineCount !== undefined)
                    found.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(view)
            verify(found.length > 0, "shown as it is: " + text)
            return found
        }

        function oneLineHeight(font) {
            const line = createTemporaryObject(plain, root, { text: "Plain", font: font })
            return line.implicitHeight
        }

        function check(view, texts) {
            waitForRendering(view)
            compare(UiTestSupport.nonPlainTexts(view), [], "every text is plain")
            for (const text of texts) {
                for (const item of shown(view, text)) {
                    compare(item.textFormat, Text.PlainText)
                    // A heading would be taller than a line of the item's own font.
                    if (item.wrapMode === Text.NoWrap)
                        verify(item.implicitHeight <= oneLineHeight(item.font) + item.topPadding + item.bottomPadding + 1,
                               text + " is one plain line: " + item.implicitHeight)
                }
            }
        }

        function test_popover() {
            check(createTemporaryObject(popover, root), [root.heading, root.image])
        }

        function test_settings() {
            const view = createTemporaryObject(settings, root)
            check(view, [root.folderName, markupFolder])
        }

        function test_onboarding() {
            const view = createTemporaryObject(onboarding, root, { page: 1, screenshotsName: root.folderName,
                                                                   screenshotsPath: markupFolder })
            check(view, [root.folderName])
            view.page = 2
            check(view, [])
        }

        function test_everyView_data() {
            return ["AboutView", "GeneralSettingsView", "ActivityFeed", "ShrinkDemo", "RuleEditor"].map(
                name => ({ tag: name, source: "import Velmora\n" + name + " {}" }))
        }

        function test_everyView(data) {
            const view = createTemporaryQmlObject(data.source, root)
            check(view, [])
        }
    }
}
