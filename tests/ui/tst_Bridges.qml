import QtQuick
import QtTest
import Velmora
import VelmoraTest

// The desktop services as the views reach them.
TestCase {
    name: "Bridges"

    function test_folderAccessAnswersOnTheGuiThread_data() {
        return [
            { tag: "readable folder", missing: false, granted: true },
            { tag: "missing folder", missing: true, granted: false },
        ]
    }

    function test_folderAccessAnswersOnTheGuiThread(data) {
        const folder = UiTestSupport.temporaryFolder()
        let answer = undefined
        FolderAccess.request(data.missing ? folder + "/gone" : folder, granted => answer = granted)
        tryVerify(() => answer !== undefined)
        compare(answer, data.granted)
    }

    function test_chooserSeamsAndStandardFolders() {
        UiTestSupport.answerFolderChoice("/tmp/picked")
        compare(FolderAccess.chooseFolder(), "/tmp/picked")
        UiTestSupport.answerFolderChoice("")
        compare(FolderAccess.chooseFolder(), "")
        UiTestSupport.answerImageChoice(["/tmp/a.png"])
        compare(FolderAccess.chooseImages(), ["file:///tmp/a.png"])
        verify(FolderAccess.desktopPath.length > 0)
        verify(FolderAccess.downloadsPath !== FolderAccess.desktopPath)
        verify(Desktop.version.length > 0)
    }
}
