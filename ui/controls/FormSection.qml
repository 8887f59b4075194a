import QtQuick
import QtQuick.Controls
import Velmora

// One section of a grouped form: an optional header, its rows on a rounded card (FormRow items,
// separated by hairlines), and an optional footer that explains the section.
Column {
    id: section

    property string title
    property string footer
    default property alias rows: rowColumn.data

    width: parent ? parent.width : implicitWidth
    spacing: 6

    Text {
        visible: section.title !== ""
        width: parent.width
        leftPadding: 2
        text: section.title
        textFormat: Text.PlainText
        font: Theme.headline
        color: Theme.primary
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Rectangle {
        width: parent.width
        height: rowColumn.height
        radius: Theme.radius.medium
        color: Theme.card
        border.color: Theme.withOpacity(Theme.primary, Theme.isDark ? 0.14 : 0.11)
        border.width: 1

        Column {
            id: rowColumn
            width: parent.width
        }
    }

    Label {
        visible: section.footer !== ""
        width: parent.width
        leftPadding: 2
        rightPadding: 2
        text: section.footer
        textFormat: Text.PlainText
        font: Theme.callout
        color: Theme.secondary
        wrapMode: Text.Wrap
    }
}
