import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

import eu.Veltaro.gui 1.0
import eu.Veltaro.libsync 1.0
import eu.Veltaro.resources 1.0

Pane {
    id: dialog

    readonly property UpdateUrlDialog updateUrlDialog: hvContext

    palette.window: Theme.brandedBackgoundColor
    palette.windowText: Theme.brandedForegroundColor
    palette.button: Theme.primaryButtonColor.color
    // Per group: a binding of palette.buttonText would also overwrite the disabled group's colour.
    palette.active.buttonText: Theme.primaryButtonColor.textColor
    palette.inactive.buttonText: Theme.primaryButtonColor.textColor
    palette.disabled.buttonText: Theme.primaryButtonColor.textColorDisabled

    RowLayout {
        anchors.fill: parent

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 30

            Image {
                id: icon
                objectName: "icon"
                Layout.alignment: Qt.AlignCenter
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 128
                sourceSize.height: 128
                source: HVUtils.resourcePath("fontawesome", "\uf071", icon.enabled, FontIcon.Normal, Theme.primaryButtonColor.color)
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 20

                Label {
                    objectName: "content"
                    Layout.fillWidth: true
                    text: dialog.updateUrlDialog.content
                    wrapMode: Text.WordWrap
                }

                RowLayout {
                    spacing: 10

                    Button {
                        objectName: "cancelButton"
                        text: qsTr("Cancel")
                        onClicked: dialog.updateUrlDialog.rejected()
                    }

                    Button {
                        objectName: "acceptButton"
                        text: dialog.updateUrlDialog.requiresRestart ? qsTr("Accept and Restart") : qsTr("Accept")
                        onClicked: dialog.updateUrlDialog.accepted()
                    }
                }
            }
        }
    }
}
