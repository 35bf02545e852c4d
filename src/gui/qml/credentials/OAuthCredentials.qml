import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

import eu.Veltaro.gui 1.0
import eu.Veltaro.libsync 1.0
import eu.Veltaro.resources 1.0

// The sign-in page of a browser login: open or copy the login link while the run lives, start again once it is
// gone.
Credentials {
    id: oauthView

    readonly property QmlOAuthCredentials credentials: hvContext

    Label {
        objectName: "statusLabel"
        Layout.alignment: Qt.AlignHCenter
        horizontalAlignment: Text.AlignHCenter
        text: oauthView.credentials.isValid ? qsTr("Log in with your web browser") : qsTr("Login failed, please try it again")
    }

    StackLayout {
        id: stackLayout
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: false
        Layout.fillHeight: false
        currentIndex: oauthView.credentials.isValid ? 0 : 1

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter

            Button {
                id: openBrowserButton
                objectName: "openBrowserButton"

                property bool browserWasOpened: false

                Layout.maximumHeight: 42
                leftPadding: 64
                rightPadding: 64
                text: browserWasOpened ? qsTr("Reopen web browser") : qsTr("Open web browser")
                icon.source: HVUtils.resourcePath("fontawesome", "\uf35d", true)
                visible: oauthView.credentials.isValid
                enabled: oauthView.credentials.ready
                Keys.onBacktabPressed: event => {
                    oauthView.widget.parentFocusWidget.focusPrevious();
                    event.accepted = true;
                }
                onClicked: {
                    browserWasOpened = true;
                    oauthView.credentials.openAuthenticationUrlInBrowser();
                }
            }

            Button {
                id: copyToClipboardButton
                objectName: "copyToClipboardButton"
                Layout.preferredWidth: openBrowserButton.implicitWidth
                Layout.maximumHeight: 42
                text: qsTr("Copy URL")
                icon.source: HVUtils.resourcePath("fontawesome", "\uf0c5", true)
                visible: oauthView.credentials.isValid
                enabled: oauthView.credentials.ready
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: text
                // Without the log-out button this is the view's last control.
                Keys.onTabPressed: event => {
                    if (oauthView.credentials.isRefresh) {
                        event.accepted = false;
                        return;
                    }
                    oauthView.widget.parentFocusWidget.focusNext();
                    event.accepted = true;
                }
                onClicked: oauthView.credentials.copyAuthenticationUrlToClipboard()
            }

            Loader {
                objectName: "logOutLoader"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: openBrowserButton.implicitWidth
                Layout.maximumHeight: 42
                visible: oauthView.credentials.isRefresh
                sourceComponent: oauthView.logOutButton
            }
        }

        Button {
            id: restartButton
            objectName: "restartButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: openBrowserButton.width
            text: qsTr("Restart authentication")
            icon.source: HVUtils.resourcePath("fontawesome", "\uf2ea", true)
            visible: !oauthView.credentials.isValid
            Keys.onBacktabPressed: event => {
                oauthView.widget.parentFocusWidget.focusPrevious();
                event.accepted = true;
            }
            onClicked: oauthView.credentials.requestRestart()
        }
    }

    Connections {
        target: oauthView.widget

        // Tab from the widget before the view: the first control of the page that shows.
        function onFocusFirst() {
            const first = stackLayout.nextItemInFocusChain(true);
            if (first) {
                first.forceActiveFocus(Qt.TabFocusReason);
            }
        }
    }
}
