import QtQuick
import QtTest
import Velmora
import VelmoraTest

// The guide in its window on a fresh data directory: closing it unfinished leaves onboarding to do;
// finishing it stores the rules, starts watching them, sets the login item and closes the window.
Item {
    id: root
    width: 100
    height: 100

    TestCase {
        name: "OnboardingWindow"
        when: windowShown

        function openGuide() {
            WindowManager.showOnboarding()
            const window = UiTestSupport.onboardingWindow()
            verify(window)
            const guide = window.contentItem.children[0]
            compare(guide.pageCount, 3)
            return guide
        }

        function test_closingUnfinishedThenFinishing() {
            UiTestSupport.hostWindows(root)
            UiTestSupport.startAppState()
            verify(!AppState.config.hasCompletedOnboarding)

            let guide = openGuide()
            guide.advance()
            guide.advance()
            UiTestSupport.onboardingWindow().close()
            tryVerify(() => !UiTestSupport.onboardingWindow())
            verify(!AppState.config.hasCompletedOnboarding, "closing is not finishing")
            compare(AppState.config.rules.length, 0)

            // A fresh window starts over; first run, so it offers to open at login.
            guide = openGuide()
            compare(guide.page, 0)
            verify(guide.openAtLogin)
            verify(!Desktop.isLaunchAtLoginEnabled())
            const screenshots = UiTestSupport.temporaryFolder()
            guide.screenshotsPath = screenshots
            guide.advance()
            guide.advance()
            guide.advance()
            tryVerify(() => !UiTestSupport.onboardingWindow(), 5000, "finishing closes the window")
            verify(AppState.config.hasCompletedOnboarding)
            compare(AppState.config.rules.length, 1)
            compare(AppState.config.rules[0].path, screenshots)
            verify(Desktop.isLaunchAtLoginEnabled())
            tryCompare(AppState, "statusText", "Watching 1 folder")

            // Opened again from the settings: the login switch shows what is registered.
            guide = openGuide()
            verify(guide.openAtLogin)
            guide.openAtLogin = false
            guide.watchScreenshots = false
            guide.advance()
            guide.advance()
            guide.advance()
            tryVerify(() => !UiTestSupport.onboardingWindow())
            verify(!Desktop.isLaunchAtLoginEnabled())
            compare(AppState.config.rules.length, 1)
        }
    }
}
