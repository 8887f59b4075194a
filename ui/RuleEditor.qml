import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

// The form that edits one rule: a watched folder's (kind RuleDraft.Folder) or the Quick Drop rule
// (RuleDraft.QuickDrop). Every change is stored at once (RuleDraft); there is no Save. For an
// enabled folder the editor checks, when it shows and whenever the folder's path changes, whether
// Velmora may read the folder, and warns when it may not - or when the folder is gone.
ScrollView {
    id: editor

    property int kind: RuleDraft.Folder
    // The folder rule's id (kind Folder).
    property string ruleID
    // What the last access check for this folder found (a FolderAccess answer).
    property int access: FolderAccess.Readable
    // The folder is there and Velmora may not read it; the folder is not there at all.
    readonly property bool accessDenied: access === FolderAccess.Unreadable
    readonly property bool folderMissing: access === FolderAccess.Missing

    readonly property bool isFolder: kind === RuleDraft.Folder
    property RuleDraft draft: RuleDraft {
        kind: editor.kind
        ruleID: editor.ruleID
    }

    readonly property string outputFootnote: {
        switch (draft.outputBehavior) {
        case RuleOptions.OutputBehavior.ReplaceOriginal:
            return qsTr("The original goes to the Trash and can be put back from Velmora's Recent list.")
        case RuleOptions.OutputBehavior.Subfolder:
            return qsTr("The original stays where it is; the compressed copy goes into a \u201C%1\u201D folder next to it.")
                .arg(RuleChoices.subfolderName)
        default:
            return qsTr("The original stays where it is; the compressed copy is saved next to it as name%1.")
                .arg(RuleChoices.suffixText)
        }
    }

    // The width all pickers share (see ChoicePicker).
    property real pickerWidth: 260

    // Lets an access answer that arrives after the editor is gone fall on nothing.
    property var liveness: ({ alive: true })
    property bool isComplete: false

    function checkAccess() {
        if (!isFolder || !draft.isEnabled)
            return
        const path = draft.path
        const life = liveness
        FolderAccess.request(path, answer => {
            if (life.alive && draft.path === path)
                access = answer
        })
    }

    Component.onCompleted: {
        isComplete = true
        checkAccess()
    }
    Component.onDestruction: liveness.alive = false

    Connections {
        target: editor.draft
        enabled: editor.isComplete
        function onPathChanged() { editor.checkAccess() }
    }

    contentWidth: availableWidth
    clip: true

    Column {
        id: form
        width: editor.availableWidth
        padding: 20
        spacing: 20

        // The header.
        FormSection {
            width: form.width - 2 * form.padding

            FormRow {
                objectName: "header"
                spacing: 10

                Symbol {
                    name: editor.isFolder ? "folder.fill" : "arrow.down.doc.fill"
                    color: Theme.accent
                    size: Math.round(title2Metrics.height * 1.15)
                }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4

                    Label {
                        objectName: "title"
                        Layout.fillWidth: true
                        text: editor.isFolder ? editor.draft.displayName : qsTr("Quick Drop")
                        textFormat: Text.PlainText
                        font: Theme.headline
                        color: Theme.primary
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "subtitle"
                        Layout.fillWidth: true
                        text: editor.isFolder
                              ? editor.draft.displayPath
                              : qsTr("Used for images you drop on the system tray icon or the strip in the popover.")
                        textFormat: Text.PlainText
                        font: Theme.caption
                        color: Theme.secondary
                        elide: editor.isFolder ? Text.ElideMiddle : Text.ElideNone
                        wrapMode: editor.isFolder ? Text.NoWrap : Text.Wrap
                        maximumLineCount: editor.isFolder ? 1 : 3
                    }
                }
                FormSwitch {
                    objectName: "enabledSwitch"
                    visible: editor.isFolder
                    checked: editor.draft.isEnabled
                    Accessible.name: qsTr("Watch this folder")
                    onToggled: editor.draft.isEnabled = checked
                }
            }

            FormRow {
                objectName: "accessWarning"
                visible: editor.isFolder && (editor.accessDenied || editor.folderMissing)

                // A folder that is gone needs choosing again, not permissions.
                WarningRow {
                    objectName: "accessWarningMessage"
                    Layout.fillWidth: true
                    message: editor.folderMissing
                             ? qsTr("This folder no longer exists. Choose it again or remove it.")
                             : qsTr("Velmora can't read this folder. Allow it in the folder's permissions, or in your desktop's app permissions if Velmora runs sandboxed.")
                    actionText: editor.folderMissing ? "" : qsTr("Open Settings")
                    onActionTriggered: FolderAccess.openPrivacySettings(editor.draft.path)
                }
            }
        }

        FormSection {
            objectName: "inputFilters"
            visible: editor.isFolder
            width: form.width - 2 * form.padding
            title: qsTr("Input Filters")

            FormRow {
                label: qsTr("Formats")
                spacing: 4

                Repeater {
                    model: RuleChoices.imageFormats
                    delegate: FormatToggle {
                        required property var modelData
                        objectName: "format_" + modelData.rawValue
                        text: modelData.displayName
                        checked: editor.draft.formats.indexOf(modelData.value) >= 0
                        onToggled: editor.draft.setFormatIncluded(modelData.value, checked)
                    }
                }
            }

            FormRow {
                label: qsTr("Skip files under")
                tooltip: qsTr("Protects favicons, UI icons and assets that are already tiny")
                spacing: 6

                TextField {
                    id: minimumSize
                    objectName: "minimumSizeField"
                    Layout.preferredWidth: 70
                    horizontalAlignment: TextInput.AlignRight
                    selectByMouse: true
                    Accessible.name: qsTr("Minimum size")

                    FocusRing {
                        shown: minimumSize.activeFocus
                        targetRadius: 3
                    }
                    validator: IntValidator {
                        bottom: 0
                        locale: Qt.locale().name
                    }

                    function formatted(kilobytes) {
                        return Number(kilobytes).toLocaleString(Qt.locale(), "f", 0)
                    }
                    // The typed number in the user's locale; NaN when it is not a whole number.
                    function typed() {
                        if (!acceptableInput)
                            return NaN
                        try {
                            const value = Number.fromLocaleString(Qt.locale(), text)
                            return Number.isInteger(value) ? value : NaN
                        } catch (error) {
                            return NaN
                        }
                    }
                    function showStored() {
                        text = formatted(editor.draft.minimumFileSizeKB)
                    }

                    Component.onCompleted: showStored()
                    // Each whole number is stored as it is typed; the text is tidied once editing ends.
                    onTextEdited: {
                        const value = typed()
                        if (!isNaN(value))
                            editor.draft.minimumFileSizeKB = value
                    }
                    onEditingFinished: showStored()
                    onActiveFocusChanged: if (!activeFocus) showStored()
                    Connections {
                        target: editor.draft
                        function onRuleChanged() {
                            if (!minimumSize.activeFocus)
                                minimumSize.showStored()
                        }
                    }
                }
                Label {
                    text: qsTr("KB")
                    textFormat: Text.PlainText
                    font: Theme.body
                    color: Theme.secondary
                }
            }

            FormRow {
                label: qsTr("Ignore file names")
                tooltip: qsTr("Comma-separated patterns. * matches any text, e.g. *-min*, *no-velm*")
                expands: true

                TextField {
                    id: ignorePatterns
                    objectName: "ignorePatternsField"
                    Layout.fillWidth: true
                    selectByMouse: true
                    text: editor.draft.ignorePatterns
                    placeholderText: RuleChoices.defaultIgnorePatterns
                    placeholderTextColor: Theme.tertiary
                    Accessible.name: qsTr("Ignore patterns")

                    FocusRing {
                        shown: ignorePatterns.activeFocus
                        targetRadius: 3
                    }
                    onTextEdited: editor.draft.ignorePatterns = text
                }
            }

            FormRow {
                label: qsTr("Watch subfolders")

                FormSwitch {
                    objectName: "subfoldersSwitch"
                    checked: editor.draft.watchSubfolders
                    Accessible.name: qsTr("Watch subfolders")
                    onToggled: editor.draft.watchSubfolders = checked
                }
            }
        }

        FormSection {
            width: form.width - 2 * form.padding
            title: qsTr("Optimization")

            FormRow {
                objectName: "presetRow"
                label: qsTr("Compression")
                tooltip: presetPicker.currentIndex >= 0 ? RuleChoices.presets[presetPicker.currentIndex].detail : ""

                ChoicePicker {
                    id: presetPicker
                    objectName: "presetPicker"
                    model: RuleChoices.presets
                    value: editor.draft.preset
                    Accessible.name: qsTr("Compression")
                    onChosen: value => editor.draft.preset = value
                }
            }

            FormRow {
                label: qsTr("Output format")

                ChoicePicker {
                    objectName: "outputFormatPicker"
                    model: RuleChoices.outputFormats
                    value: editor.draft.outputFormat
                    Accessible.name: qsTr("Output format")
                    onChosen: value => editor.draft.outputFormat = value
                }
            }

            FormRow {
                label: qsTr("Max dimensions")

                ChoicePicker {
                    objectName: "maxDimensionsPicker"
                    model: RuleChoices.maxDimensions
                    value: editor.draft.maxDimensions
                    Accessible.name: qsTr("Max dimensions")
                    onChosen: value => editor.draft.maxDimensions = value
                }
            }

            FormRow {
                label: qsTr("Strip EXIF and GPS location")

                FormSwitch {
                    objectName: "stripSwitch"
                    checked: editor.draft.stripMetadata
                    Accessible.name: qsTr("Strip EXIF and GPS location")
                    onToggled: editor.draft.stripMetadata = checked
                }
            }
        }

        FormSection {
            width: form.width - 2 * form.padding
            title: qsTr("Output")
            footer: editor.outputFootnote

            FormRow {
                label: qsTr("When compressed")

                ChoicePicker {
                    objectName: "behaviorPicker"
                    model: RuleChoices.outputBehaviors
                    value: editor.draft.outputBehavior
                    Accessible.name: qsTr("When compressed")
                    onChosen: value => editor.draft.outputBehavior = value
                }
            }
        }

        FormSection {
            width: form.width - 2 * form.padding
            title: qsTr("Automation")

            FormRow {
                label: qsTr("Copy compressed image to clipboard")
                caption: qsTr("Each newly compressed image here replaces your clipboard, so Ctrl+V pastes it straight into GitHub, Slack, Linear or Notion.")

                FormSwitch {
                    objectName: "clipboardSwitch"
                    checked: editor.draft.copyToClipboard
                    Accessible.name: qsTr("Copy compressed image to clipboard")
                    onToggled: editor.draft.copyToClipboard = checked
                }
            }

            FormRow {
                label: qsTr("Play a sound and show a banner when done")

                FormSwitch {
                    objectName: "notifySwitch"
                    checked: editor.draft.notifyOnCompletion
                    Accessible.name: qsTr("Play a sound and show a banner when done")
                    onToggled: {
                        editor.draft.notifyOnCompletion = checked
                        // Switching on asks for permission to notify; the answer is not needed.
                        if (checked)
                            Desktop.requestNotificationAuthorization()
                    }
                }
            }
        }
    }

    FontMetrics {
        id: title2Metrics
        font: Theme.title2
    }

    // A picker of one enumeration's cases, shown by their display names, holding RuleOptions values.
    component ChoicePicker: ComboBox {
        id: picker
        property int value
        signal chosen(int value)
        textRole: "displayName"
        valueRole: "value"
        // One width for every picker, so the column of pickers lines up: room for the longest
        // choice of all (in the list it is drawn bold when current, hence the slack).
        implicitContentWidthPolicy: ComboBox.WidestTextWhenCompleted
        Layout.preferredWidth: editor.pickerWidth
        Component.onCompleted: editor.pickerWidth = Math.max(editor.pickerWidth, implicitWidth + 24)
        currentIndex: model.findIndex(choice => choice.value === value)
        onActivated: index => chosen(model[index].value)

        // The chosen case as plain text, part of the picker for assistive technology (which reads
        // the picker's value), where the style puts a read-only text field.
        contentItem: Text {
            leftPadding: 4 - picker.padding
            rightPadding: 4 - picker.padding
            topPadding: 4
            bottomPadding: 4
            text: picker.displayText
            textFormat: Text.PlainText
            font: picker.font
            color: picker.palette.buttonText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.ignored: true
        }

        FocusRing {
            shown: picker.visualFocus
            targetRadius: 3
        }
    }

    // A small on/off button for one input format.
    component FormatToggle: Button {
        id: toggle
        checkable: true
        font: Theme.callout
        padding: 3
        leftPadding: 8
        rightPadding: 8
        Accessible.checkable: true
        Accessible.checked: checked
        // Space toggles it like any button; Return too.
        Keys.onReturnPressed: {
            toggle()
            toggled()
        }
        contentItem: Label {
            text: toggle.text
            textFormat: Text.PlainText
            font: toggle.font
            color: toggle.checked ? Theme.accentText : Theme.primary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 22
            radius: Theme.radius.small
            color: toggle.checked ? (toggle.down ? Qt.darker(Theme.accentFill, 1.15) : Theme.accentFill)
                                  : toggle.down ? Theme.withOpacity(Theme.primary, 0.16)
                                  : Theme.withOpacity(Theme.primary, 0.07)
            border.color: toggle.checked ? Qt.darker(Theme.accentFill, 1.1) : Theme.withOpacity(Theme.primary, 0.18)
            border.width: 1

            FocusRing {
                shown: toggle.visualFocus
            }
        }
    }
}
