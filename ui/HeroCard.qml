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

    radius: 12
    implicitWidth: content.implicitWidth + 2 * 14
    implicitHeight: content.implicitHeight + 2 * 12

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Saved") + " " + amount + ", " + caption

    ColumnLayout {
        id: content

        x: 14
        y: 12
        width: card.width - 2 * 14
        spacing: 2

        Text {
            text: qsTr("SAVED")
            color: "white"
            opacity: 0.8
            font.family: Theme.body.family
            font.pixelSize: 10
            font.weight: Font.DemiBold
            font.letterSpacing: 0.8
            Accessible.ignored: true
        }

        RollingText {
            objectName: "amount"
            text: card.amount
            color: "white"
            font.family: Theme.body.family
            font.pixelSize: 30
            font.weight: Font.Bold
            Accessible.ignored: true
        }

        Text {
            objectName: "caption"
            Layout.fillWidth: true
            text: card.caption
            color: "white"
            opacity: 0.85
            font: Theme.callout
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
