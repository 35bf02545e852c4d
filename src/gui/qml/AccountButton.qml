import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A button of the account bar: a 32 x 32 icon above a one-line caption, or a round badge with initials when it
// has no icon.
ToolButton {
    id: control

    readonly property real goldenRatio: 1.618
    readonly property real widthHint: control.height * control.goldenRatio
    property string altText
    property int gradient: Gradient.AfricanField

    clip: true
    icon.width: 32
    icon.height: 32
    spacing: 5
    padding: 10
    implicitWidth: Math.min(implicitContentWidth + leftPadding + rightPadding, widthHint)
    // The content item draws the caption; a native style would draw it a second time.
    display: AbstractButton.IconOnly

    contentItem: ColumnLayout {
        spacing: control.spacing
        opacity: control.enabled ? 1.0 : 0.5

        Loader {
            id: loader
            objectName: "loader"
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            Layout.preferredWidth: control.icon.width
            Layout.preferredHeight: control.icon.height
            sourceComponent: control.icon.source.toString() !== "" ? imageComponent : placeholderComponent
        }

        Label {
            objectName: "caption"
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignTop
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font: control.font
            text: control.text
            color: control.visualFocus ? control.palette.highlight : control.palette.buttonText
        }
    }

    Component {
        id: imageComponent

        Image {
            objectName: "image"
            fillMode: Image.PreserveAspectFit
            source: control.icon.source
            sourceSize.width: control.icon.width
            sourceSize.height: control.icon.height
            cache: control.icon.cache
        }
    }

    Component {
        id: placeholderComponent

        Rectangle {
            objectName: "badge"
            radius: 180
            gradient: control.gradient

            Label {
                objectName: "initials"
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.bold: true
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
                text: control.altText
            }
        }
    }
}
