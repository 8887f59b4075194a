import QtQuick
import QtTest
import Velmora
import VelmoraTest

// The views of a build without an update feed (-DVELMORA_UPDATE_FEED_URL=, as distributions build
// Velmora; this file runs with the controller such a build has): no update section in the General
// tab, no "Check for Updates…" in the popover's menu, no banner, no update line in the guide, and
// nothing that could bring them back.
Item {
    id: root
    width: 760
    height: 720

    Component {
        id: generalComponent
        GeneralSettingsView {}
    }

    Component {
        id: popoverComponent
        PopoverView {}
    }

    Component {
        id: guideComponent
        OnboardingView {
            anchors.fill: parent
            pageCount: 3
        }
    }

    TestCase {
        name: "WithoutUpdateFeed"
        when: windowShown

        function initTestCase() {
            // Started as the launch starts it: still nothing to check.
            UpdateController.start()
            verify(!UpdateController.hasFeed)
            verify(!UpdateController.canCheck)
        }

        function test_generalTabHasNoUpdateSection() {
            const view = createTemporaryObject(generalComponent, root)
            waitForRendering(view)
            verify(!findChild(view, "updatesSection").visible)
            for (const name of ["automaticUpdatesSwitch", "updateStatus", "checkButton"])
                verify(!findChild(view, name).visible, name)
            // The sections around it are still there.
            verify(findChild(view, "resetButton").visible)
            verify(findChild(view, "welcomeButton").visible)
        }

        function test_popoverHasNoUpdateItemOrBanner() {
            const popover = createTemporaryObject(popoverComponent, root)
            waitForRendering(popover)
            const menu = findChild(popover, "settingsButton").menu
            const texts = []
            for (let i = 0; i < menu.count; ++i)
                texts.push(menu.itemAt(i).text ?? "separator")
            compare(texts, ["Settings…", "separator", "Quit Velmora"])
            verify(!findChild(popover, "updateBanner").visible)
        }

        function test_guideSaysNothingAboutUpdates() {
            const guide = createTemporaryObject(guideComponent, root, {
                screenshotsPath: UiTestSupport.temporaryFolder(),
                screenshotsName: "Screenshots",
                screenshotsFromDesktop: false,
                downloadsPath: UiTestSupport.temporaryFolder()
            })
            mouseClick(findChild(guide, "mainButton"))
            mouseClick(findChild(guide, "mainButton"))
            compare(guide.page, 2)
            verify(!findChild(guide, "updateCheckNote").visible)
        }
    }
}
