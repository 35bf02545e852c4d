import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import eu.Veltaro.gui 1.0
import eu.Veltaro.libsync 1.0
import eu.Veltaro.resources 1.0

// The navigation strip of the settings window: one button per account, Add Account, Activity, Settings, the
// branded links and Quit. What is checked and what a click shows belong to the settings window.
Pane {
    id: bar

    readonly property SettingsDialog settingsDialog: hvContext
    readonly property HVQuickWidget widget: hvQuickWidget

    Accessible.name: qsTr("Navigation bar")

    Connections {
        target: bar.widget

        function onFocusFirst() {
            if (accountButtons.count === 0) {
                addAccountButton.forceActiveFocus(Qt.TabFocusReason);
            } else {
                accountButtons.itemAt(0).forceActiveFocus(Qt.TabFocusReason);
            }
        }

        function onFocusLast() {
            quitButton.forceActiveFocus(Qt.TabFocusReason);
        }
    }

    Component.onCompleted: {
        if (HVUtils.compareQVersion(6, 8, 3) >= 0) {
            // Qt 6.8.3 and later: the account tool tips as native popups.
            ToolTip.toolTip.popupType = 2;
        }
        // The tool tips show the names the server gives: as text, never as markup.
        const tipText = ToolTip.toolTip.contentItem;
        if (tipText && tipText.textFormat !== undefined) {
            tipText.textFormat = Text.PlainText;
        }
    }

    RowLayout {
        anchors.fill: parent
        // Disabling the items would disturb their palette.
        opacity: bar.widget.enabled ? 1.0 : 0.5

        Repeater {
            id: accountButtons
            objectName: "accountButtons"
            model: AccountManager.accounts

            delegate: AccountButton {
                id: accountButton

                required property AccountState modelData
                required property int index
                readonly property AccountState accountState: modelData
                readonly property Account account: accountState.account

                Layout.fillHeight: true
                Layout.fillWidth: true
                Layout.maximumWidth: widthHint

                objectName: "accountButton"
                text: account.hostName
                altText: account.initials
                gradient: account.avatarGradient
                checked: bar.settingsDialog.currentAccount === account
                icon.cache: false
                icon.source: account.hasAvatar ? HVUtils.avatarPath(account.uid, accountButton.enabled) : ""

                hoverEnabled: true
                ToolTip.delay: 500
                ToolTip.visible: hovered
                ToolTip.text: account.davDisplayName + "\n" + account.url.toString()

                Accessible.role: Accessible.PageTab
                Accessible.name: account.displayNameWithHost
                Accessible.onPressAction: accountButton.clicked()

                onClicked: bar.settingsDialog.currentAccount = account

                Connections {
                    target: accountButton.account

                    function onAvatarChanged() {
                        // Cleared first: the avatar's URL stays the same.
                        accountButton.icon.source = "";
                        if (accountButton.account.hasAvatar) {
                            accountButton.icon.source = HVUtils.avatarPath(accountButton.account.uid, accountButton.enabled);
                        }
                    }
                }

                Keys.onBacktabPressed: event => {
                    if (index === 0) {
                        bar.widget.parentFocusWidget.focusPrevious();
                        event.accepted = true;
                    } else {
                        event.accepted = false;
                    }
                }
            }
        }

        AccountButton {
            id: addAccountButton
            objectName: "addAccountButton"
            Layout.fillHeight: true
            Layout.maximumWidth: widthHint
            visible: Theme.multiAccount || AccountManager.accounts.length === 0
            text: qsTr("Add Account")
            icon.source: HVUtils.resourcePath("fontawesome", "+", enabled)
            onClicked: bar.settingsDialog.addAccount()

            Keys.onBacktabPressed: event => {
                if (accountButtons.count === 0) {
                    bar.widget.parentFocusWidget.focusPrevious();
                    event.accepted = true;
                } else {
                    event.accepted = false;
                }
            }
        }

        Item {
            Layout.fillWidth: true
        }

        AccountButton {
            id: logButton
            objectName: "logButton"
            Layout.fillHeight: true
            Layout.maximumWidth: widthHint
            text: qsTr("Activity")
            icon.source: HVUtils.resourcePath("fontawesome", "\uf362", enabled)
            checked: bar.settingsDialog.currentPage === SettingsDialog.Activity
            Accessible.role: Accessible.PageTab
            Accessible.onPressAction: logButton.clicked()
            onClicked: bar.settingsDialog.currentPage = SettingsDialog.Activity
        }

        AccountButton {
            id: settingsButton
            objectName: "settingsButton"
            Layout.fillHeight: true
            Layout.maximumWidth: widthHint
            text: qsTr("Settings")
            icon.source: HVUtils.resourcePath("fontawesome", "\uf013", enabled)
            checked: bar.settingsDialog.currentPage === SettingsDialog.Settings
            Accessible.role: Accessible.PageTab
            Accessible.onPressAction: settingsButton.clicked()
            onClicked: bar.settingsDialog.currentPage = SettingsDialog.Settings
        }

        Repeater {
            objectName: "urlButtons"
            model: Theme.urlButtons

            delegate: AccountButton {
                required property urlbuttondata modelData
                readonly property urlbuttondata urlButton: modelData

                Layout.fillHeight: true
                Layout.maximumWidth: widthHint
                text: urlButton.name
                icon.source: HVUtils.resourcePath("universal", urlButton.icon, enabled)
                onClicked: Qt.openUrlExternally(urlButton.url)
            }
        }

        AccountButton {
            id: quitButton
            objectName: "quitButton"
            Layout.fillHeight: true
            Layout.maximumWidth: widthHint
            text: qsTr("Quit")
            icon.source: HVUtils.resourcePath("fontawesome", "\uf011", enabled)
            onClicked: Qt.quit()

            Keys.onTabPressed: event => {
                bar.widget.parentFocusWidget.focusNext();
                event.accepted = true;
            }
        }
    }
}
