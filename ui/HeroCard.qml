import QtQuick
import QtQuick.Layouts
import Velmora

// The savings card: the lifetime amount saved, in white on the brand gradient, with the number
// of images under it. The amount's digits roll when it changes. One accessible element.
BrandGradient {
    id: card

    readonly property string amount: ByteFormat.string(AppState.stats.totalBytesSaved)
    readonly property int imageCount: AppState.stats.totalImages
    // The count in plain decimal digits.
    readonly property string caption: imageCount === 0
                                      ? qsTr("Nothing compressed yet")
                                      : imageCount === 1 ? qsTr("across %1 image").arg(imageCount)
                                                         : qsTr("across %1 images").arg(imageCount)

    radius: Theme.radius.card
    implicitWidth: content.implicitWidth + 2 * 14
    implicitHeight: content.implicitHeight + 2 * 12

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Saved") + " " + amount + ", " + caption

    // A light shade over the gradient, so the white text reads at WCAG AA even at the gradient's
    // light blue corner.
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: Qt.rgba(0, 0, 0, 0.1)
    }

    ColumnLayout {
        id: content

        x: 14
        y: 12
        width: card.width - 2 * 14
        spacing: 2

        Text {
            text: qsTr("SAVED")
            textFormat: Text.PlainText
            color: "white"
            opacity: 0.9
            font.family: Theme.body.family
            font.pixelSize: Theme.fixed(10).pixelSize
            font.weight: Font.DemiBold
            font.letterSpacing: 0.8
            Accessible.ignored: true
        }

        RollingText {
            objectName: "amount"
            text: card.amount
            color: "white"
            font: Theme.fixed(30, Font.Bold)
            Accessible.ignored: true
        }

        Text {
            objectName: "caption"
            Layout.fillWidth: true
            text: card.caption
            textFormat: Text.PlainText
            color: "white"
            opacity: 0.95
            font: Theme.callout
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
