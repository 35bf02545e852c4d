import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The body of one space entry: its picture in a square, the title row with an optional status icon, the
// description, and the items declared inside it below that. Its user defines normalSize (the entry height) and
// serves the picture URLs. Names and descriptions come from the server: shown as text, never as markup.
Item {
    id: spaceDelegate

    property alias title: title.text
    property alias description: description.text
    property alias descriptionWrapMode: description.wrapMode
    property alias imageSource: image.source
    property alias statusSource: statusIcon.source
    property real spacing: 10
    default property alias content: colLayout.data

    ColumnLayout {
        anchors.fill: parent
        spacing: spaceDelegate.spacing

        RowLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: spaceDelegate.spacing

            Rectangle {
                objectName: "imageSquare"
                Layout.preferredWidth: normalSize - 20
                Layout.preferredHeight: normalSize - 20
                Layout.alignment: Qt.AlignTop
                color: palette.alternateBase
                Accessible.ignored: true

                Image {
                    id: image
                    objectName: "image"
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    sourceSize.width: width
                    sourceSize.height: height
                }
            }

            ColumnLayout {
                id: colLayout
                objectName: "colLayout"
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: spaceDelegate.spacing

                RowLayout {
                    Layout.fillWidth: true

                    Image {
                        id: statusIcon
                        objectName: "statusIcon"
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        sourceSize.width: width
                        sourceSize.height: height
                        visible: statusIcon.source.toString() !== ""
                    }

                    Label {
                        id: title
                        objectName: "title"
                        Layout.fillWidth: true
                        font.bold: true
                        font.pointSize: 15
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        Accessible.ignored: true
                    }
                }

                Label {
                    id: description
                    objectName: "description"
                    Layout.fillWidth: true
                    Layout.fillHeight: description.wrapMode !== Text.NoWrap
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                }
            }
        }
    }
}
