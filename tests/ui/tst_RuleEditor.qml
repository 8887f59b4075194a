import QtQuick
import QtTest
import Velmora
import VelmoraTest

// The rule editor against the real application state: what each kind shows, how edits are stored,
// the folder-access check and the permission request for notifications.
Item {
    id: root
    width: 540
    height: 900

    Component {
        id: draftComponent
        RuleDraft {}
    }

    Component {
        id: editorComponent
        RuleEditor {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "RuleEditor"
        when: windowShown

        function initTestCase() {
            verify(UiTestSupport.startNotificationServer())
            UiTestSupport.startAppState()
        }

        function init() {
            for (const rule of AppState.config.rules)
                AppState.removeRule(rule.id)
            UiTestSupport.clearFolderAccessRequests()
        }

        // A watched folder's rule; `path` defaults to a new, readable folder.
        function addRule(path) {
            const rule = RuleChoices.newFolderRule(path === undefined ? UiTestSupport.temporaryFolder() : path)
            AppState.addRule(rule)
            return rule.id
        }

        function storedRule(id) {
            return AppState.config.rules.find(rule => rule.id === id)
        }

        function storedRuleOnDisk(id) {
            const config = UiTestSupport.storedJSON("config.json")
            return config.rules.find(rule => rule.id === id)
        }

        function folderEditor(id) {
            return createTemporaryObject(editorComponent, root, { kind: RuleDraft.Folder, ruleID: id })
        }

        // Picks a choice the way the keyboard does: focus, then arrow keys until it is current.
        function choose(picker, rawValue) {
            picker.forceActiveFocus()
            const target = picker.model.findIndex(choice => choice.rawValue === rawValue)
            while (picker.currentIndex !== target)
                keyClick(picker.currentIndex < target ? Qt.Key_Down : Qt.Key_Up)
        }

        function test_quickDropEditorHasNoFiltersNoSwitchAndNoAccessCheck() {
            const editor = createTemporaryObject(editorComponent, root, { kind: RuleDraft.QuickDrop })
            compare(findChild(editor, "title").text, "Quick Drop")
            compare(findChild(editor, "subtitle").text,
                    "Used for images you drop on the system tray icon or the strip in the popover.")
            verify(!findChild(editor, "inputFilters").visible)
            verify(!findChild(editor, "enabledSwitch").visible)
            verify(!findChild(editor, "accessWarning").visible)
            wait(100)
            compare(UiTestSupport.folderAccessRequests(), [])

            // Its edits go to the Quick Drop rule.
            const before = AppState.config.quickDrop
            mouseClick(findChild(editor, "clipboardSwitch"))
            verify(AppState.config.quickDrop.copyToClipboard)
            compare(AppState.config.quickDrop.id, before.id)
            compare(AppState.config.quickDrop.minimumFileSizeKB, before.minimumFileSizeKB)
            compare(AppState.config.rules.length, 0)
        }

        function test_folderHeaderShowsNameAndPath() {
            const folder = UiTestSupport.temporaryFolder()
            const editor = folderEditor(addRule(folder))
            compare(findChild(editor, "title").text, folder.split("/").pop())
            compare(findChild(editor, "subtitle").text, folder)
            verify(findChild(editor, "inputFilters").visible)
            verify(findChild(editor, "enabledSwitch").checked)
        }

        function test_everyFormatOffLeavesAnEmptySet() {
            const id = addRule()
            const editor = folderEditor(id)
            const order = RuleChoices.imageFormats.map(choice => choice.displayName)
            compare(order, ["PNG", "JPEG", "WebP", "HEIC", "TIFF"])
            for (const choice of RuleChoices.imageFormats) {
                const toggle = findChild(editor, "format_" + choice.rawValue)
                verify(toggle.checked)
                mouseClick(toggle)
                verify(!toggle.checked)
            }
            compare(storedRule(id).formats, [])
            compare(storedRuleOnDisk(id).formats, [])
            // The rest of the rule is written with it, unchanged.
            compare(storedRuleOnDisk(id).minimumFileSizeKB, 150)
            compare(storedRuleOnDisk(id).outputBehavior, "suffix")

            mouseClick(findChild(editor, "format_webp"))
            compare(storedRule(id).formats, ["webp"])
        }

        function test_footerFollowsTheBehaviourAtOnce() {
            const id = addRule()
            const editor = folderEditor(id)
            const picker = findChild(editor, "behaviorPicker")
            compare(picker.displayText, "Save alongside with suffix (-min)")
            compare(editor.outputFootnote,
                    "The original stays where it is; the compressed copy is saved next to it as name-min.")
            choose(picker, "replaceOriginal")
            compare(storedRule(id).outputBehavior, "replaceOriginal")
            compare(editor.outputFootnote,
                    "The original goes to the Trash and can be put back from Velmora's Recent list.")
            choose(picker, "subfolder")
            compare(storedRule(id).outputBehavior, "subfolder")
            compare(editor.outputFootnote,
                    "The original stays where it is; the compressed copy goes into a \u201Cvelmed\u201D folder next to it.")
        }

        function test_pickersListEveryCaseInOrder() {
            const editor = folderEditor(addRule())
            const names = picker => findChild(editor, picker).model.map(choice => choice.displayName)
            compare(names("presetPicker"), ["Balanced (Recommended)", "Aggressive", "High Quality"])
            compare(names("outputFormatPicker"), ["Keep Original", "Convert to WebP", "Convert to JPEG",
                                                  "Convert to PNG"])
            compare(names("maxDimensionsPicker"), ["Original", "50% Scale (ideal for HiDPI 2x screenshots)",
                                                   "Max Width 2560 px", "Max Width 1920 px", "Max Width 1280 px"])
            compare(names("behaviorPicker"), ["Replace original (move original to Trash)",
                                              "Save to subfolder (/velmed)", "Save alongside with suffix (-min)"])
            compare(RuleChoices.presets[2].detail, "About 90% quality, near-lossless")
        }

        function test_emptyPatternsShowTheDefaultsAsPlaceholder() {
            const id = addRule()
            const editor = folderEditor(id)
            const field = findChild(editor, "ignorePatternsField")
            compare(field.text, "*-min*, *no-velm*")
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            compare(field.text, "")
            compare(field.placeholderText, "*-min*, *no-velm*")
            compare(storedRule(id).ignorePatterns, "")
            compare(storedRuleOnDisk(id).ignorePatterns, "")
        }

        function test_sizeFieldTakesOnlyWholeNumbers() {
            const id = addRule()
            const editor = folderEditor(id)
            const field = findChild(editor, "minimumSizeField")
            compare(field.text, "150")
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            compare(storedRule(id).minimumFileSizeKB, 150)
            for (const key of [Qt.Key_1, Qt.Key_2, Qt.Key_Period, Qt.Key_5, Qt.Key_A, Qt.Key_Minus])
                keyClick(key)
            compare(field.text, "125")
            compare(storedRule(id).minimumFileSizeKB, 125)
            for (const key of [Qt.Key_0, Qt.Key_0, Qt.Key_0])
                keyClick(key)
            compare(storedRule(id).minimumFileSizeKB, 125000)
            // Once editing ends the number reads in the user's locale.
            keyClick(Qt.Key_Return)
            compare(field.text, "125,000")
            compare(storedRuleOnDisk(id).minimumFileSizeKB, 125000)
        }

        function test_presetDetailIsTheTooltip() {
            const id = addRule()
            const editor = folderEditor(id)
            const picker = findChild(editor, "presetPicker")
            compare(findChild(editor, "presetRow").tooltip, "About 80% quality, best size to clarity ratio")
            choose(picker, "aggressive")
            compare(storedRule(id).preset, "aggressive")
            compare(findChild(editor, "presetRow").tooltip, "About 65% quality, maximum savings")
        }

        function test_missingAndUnreadableFoldersAreToldApart_data() {
            return [
                { tag: "missing", missing: true, refused: false,
                  message: "This folder no longer exists. Choose it again or remove it.", action: "" },
                { tag: "a file in its place", file: true, refused: false,
                  message: "This folder no longer exists. Choose it again or remove it.", action: "" },
                { tag: "unreadable", missing: false, refused: true,
                  message: "Velmora can't read this folder. Allow it in the folder's permissions, or in your desktop's app permissions if Velmora runs sandboxed.",
                  action: "Open Settings" },
            ]
        }

        function test_missingAndUnreadableFoldersAreToldApart(data) {
            let path = UiTestSupport.temporaryFolder()
            if (data.missing)
                path += "/gone"
            if (data.file) {
                path += "/Screenshots"
                verify(UiTestSupport.writeImage(path))
            }
            // Root reads every folder: the refusal comes from the file system under the check.
            UiTestSupport.refuseFolderAccess(data.refused)
            const editor = folderEditor(addRule(path))
            const warning = findChild(editor, "accessWarning")
            tryVerify(() => warning.visible)
            UiTestSupport.refuseFolderAccess(false)
            compare(UiTestSupport.folderAccessRequests(), [path])
            const row = findChild(warning, "accessWarningMessage")
            compare(row.message, data.message)
            compare(findChild(row, "warningMessage").text, data.message)
            compare(findChild(row, "warningAction").visible, data.action !== "")
            compare(row.actionText, data.action)
        }

        function test_readableFolderShowsNoWarning() {
            const folder = UiTestSupport.temporaryFolder()
            const editor = folderEditor(addRule(folder))
            tryVerify(() => UiTestSupport.folderAccessRequests().length === 1)
            compare(UiTestSupport.folderAccessRequests(), [folder])
            wait(150)
            verify(!findChild(editor, "accessWarning").visible)
        }

        function test_disabledFolderIsNeverChecked() {
            const missing = UiTestSupport.temporaryFolder() + "/gone"
            const id = addRule(missing)
            createTemporaryObject(draftComponent, root, { ruleID: id }).isEnabled = false
            verify(!storedRule(id).isEnabled)
            const editor = folderEditor(id)
            wait(150)
            compare(UiTestSupport.folderAccessRequests(), [])
            verify(!findChild(editor, "accessWarning").visible)
        }

        function test_switchingNotificationsOnAsksOncePerSwitchOn() {
            const id = addRule()
            const editor = folderEditor(id)
            const toggle = findChild(editor, "notifySwitch")
            const asked = UiTestSupport.notificationPermissionRequests()
            mouseClick(toggle)
            verify(storedRule(id).notifyOnCompletion)
            tryVerify(() => UiTestSupport.notificationPermissionRequests() === asked + 1)
            mouseClick(toggle)
            verify(!storedRule(id).notifyOnCompletion)
            wait(200)
            compare(UiTestSupport.notificationPermissionRequests(), asked + 1)
            mouseClick(toggle)
            tryVerify(() => UiTestSupport.notificationPermissionRequests() === asked + 2)

            // An editor that opens on a rule that already notifies asks nothing.
            const again = folderEditor(id)
            verify(findChild(again, "notifySwitch").checked)
            wait(200)
            compare(UiTestSupport.notificationPermissionRequests(), asked + 2)
        }
    }
}
