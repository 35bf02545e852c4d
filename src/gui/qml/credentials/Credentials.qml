import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

import eu.Veltaro.gui 1.0
import eu.Veltaro.libsync 1.0
import eu.Veltaro.resources 1.0

// The frame of a sign-in page: the logo, the server and, below, what the page built on it puts into content.
// That page declares "credentials", which this one reads.
Pane {
    id: credentialsView

    readonly property HVQuickWidget widget: hvQuickWidget
    default property alias content: contentLayout.data

    property Component logOutButton: Button {
        id: logOutButton
        objectName: "logOutButton"
        text: qsTr("Stay logged out")
        visible: credentialsView.credentials.isRefresh
        palette.button: Theme.secondaryButtonColor.color
        palette.active.buttonText: Theme.secondaryButtonColor.textColor
        palette.inactive.buttonText: Theme.secondaryButtonColor.textColor
        palette.disabled.buttonText: Theme.secondaryButtonColor.textColorDisabled
        onClicked: credentialsView.credentials.logOutRequested()
    }

    palette.window: Theme.brandedBackgoundColor
    palette.windowText: Theme.brandedForegroundColor
    palette.button: Theme.primaryButtonColor.color
    // Per group: a binding of palette.buttonText would also overwrite the disabled group's colour.
    palette.active.buttonText: Theme.primaryButtonColor.textColor
    palette.inactive.buttonText: Theme.primaryButtonColor.textColor
    palette.disabled.buttonText: Theme.primaryButtonColor.textColorDisabled

    ColumnLayout {
        anchors.fill: parent

        Item {
            Layout.fillHeight: true
        }

        Image {
            objectName: "logo"
            Layout.alignment: Qt.AlignHCenter
            fillMode: Image.PreserveAspectFit
            sourceSize.width: 128
            sourceSize.height: 128
            source: HVUtils.resourcePath("universal", "wizard_logo", true)
        }

        Item {
            Layout.fillHeight: true
            Layout.maximumHeight: 64
        }

        Label {
            objectName: "serverLabel"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: credentialsView.credentials.isRefresh
                ? qsTr("Connecting %1 to:\n%2").arg(credentialsView.credentials.displayName).arg(credentialsView.credentials.host)
                : qsTr("Connecting to:\n%1").arg(credentialsView.credentials.host)
        }

        Item {
            Layout.fillHeight: true
            Layout.maximumHeight: 64
        }

        ColumnLayout {
            id: contentLayout
            Layout.alignment: Qt.AlignHCenter
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Connections {
        target: credentialsView.widget

        // Backtab from the widget after the view: its last control, the log-out button when it shows.
        function onFocusLast() {
            const last = credentialsView.nextItemInFocusChain(false);
            if (last) {
                last.forceActiveFocus(Qt.TabFocusReason);
            }
        }
    }
}
