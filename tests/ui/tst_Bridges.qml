import QtQuick
import QtTest
import Velmora
import VelmoraTest

// The desktop services as the views reach them.
TestCase {
    name: "Bridges"

    function test_folderAccessAnswersOnTheGuiThread_data() {
        return [
            { tag: "readable folder", missing: false, refused: false, answer: FolderAccess.Readable },
            { tag: "missing folder", missing: true, refused: false, answer: FolderAccess.Missing },
            { tag: "unreadable folder", missing: false, refused: true, answer: FolderAccess.Unreadable },
        ]
    }

    function test_folderAccessAnswersOnTheGuiThread(data) {
        const folder = UiTestSupport.temporaryFolder()
        let answer = undefined
        UiTestSupport.refuseFolderAccess(data.refused)
        FolderAccess.request(data.missing ? folder + "/gone" : folder, found => answer = found)
        tryVerify(() => answer !== undefined)
        UiTestSupport.refuseFolderAccess(false)
        compare(answer, data.answer)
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
