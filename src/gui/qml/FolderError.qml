import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import eu.Veltaro.gui 1.0

// The error messages of one folder: the first one in at most two lines with "Show more" when something is
// hidden, or all of them in full with "Show less"; nothing without messages.
ColumnLayout {
    id: folderError

    property bool collapsed: true
    required property var errorMessages

    component ErrorItem: RowLayout {
        id: errorItem

        property alias text: label.text
        property alias maximumLineCount: label.maximumLineCount
        readonly property alias truncated: label.truncated

        Image {
            objectName: "errorIcon"
            Layout.alignment: Qt.AlignTop
            Layout.maximumWidth: 16
            Layout.maximumHeight: 16
            sourceSize.width: width
            sourceSize.height: height
            source: HVUtils.resourcePath("fontawesome", "\uf071", errorItem.enabled)
        }

        Label {
            id: label
            objectName: "errorText"
            Layout.fillWidth: true
            elide: Text.ElideRight
            wrapMode: Text.WordWrap
            // Sync errors carry the server's texts.
            textFormat: Text.PlainText
        }
    }

    onErrorMessagesChanged: {
        if (!errorMessages || errorMessages.length === 0) {
            collapsed = true;
        }
    }

    Loader {
        id: loader
        objectName: "errorLoader"
        Layout.fillWidth: true
        Layout.fillHeight: true
        sourceComponent: folderError.errorMessages && folderError.errorMessages.length > 0 ? (folderError.collapsed ? collapsedForm : expandedForm) : null
        // An emptied loader may keep the size of its last form; hidden, it takes no room in the layout.
        visible: sourceComponent !== null
    }

    Component {
        id: collapsedForm

        ColumnLayout {
            objectName: "collapsedForm"

            ErrorItem {
                id: firstError
                Layout.fillWidth: true
                text: folderError.errorMessages[0] ?? ""
                maximumLineCount: folderError.errorMessages.length > 1 ? 1 : 2
            }

            // Only the container is shown or hidden: the button's size must not feed back into the message's
            // width and so into its truncation.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitHeight: showMore.implicitHeight
                visible: folderError.errorMessages.length > 1 || firstError.truncated

                Button {
                    id: showMore
                    objectName: "showMoreButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Show more")
                    onClicked: folderError.collapsed = false
                }
            }
        }
    }

    Component {
        id: expandedForm

        ColumnLayout {
            objectName: "expandedForm"

            ScrollView {
                id: scrollView
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: availableWidth

                ListView {
                    objectName: "errorList"
                    model: folderError.errorMessages
                    delegate: ErrorItem {
                        required property string modelData
                        width: scrollView.availableWidth
                        text: modelData
                    }
                }
            }

            Button {
                objectName: "showLessButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Show less")
                onClicked: folderError.collapsed = true
            }
        }
    }
}
