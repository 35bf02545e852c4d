import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import eu.Veltaro.gui 1.0
import eu.Veltaro.libsync 1.0
import eu.Veltaro.resources 1.0

// The page of one account: its connection state with the account menu, the list of its sync folders with
// progress, quota, errors and the folder menu, and "Add Space" with the count of synchronised spaces.
Pane {
    id: folderSyncPanel

    readonly property real normalSize: 170
    readonly property AccountSettings accountSettings: hvContext
    readonly property HVQuickWidget widget: hvQuickWidget
    readonly property AccountState accountState: accountSettings.accountState
    readonly property bool connected: accountState && accountState.state === AccountState.Connected

    Accessible.role: Accessible.List
    Accessible.name: qsTr("Folder Sync")
    spacing: 10

    function announce(text) {
        HVUtils.announce(folderSyncPanel, text);
    }

    Connections {
        target: folderSyncPanel.widget

        function onFocusFirst() {
            manageAccountButton.forceActiveFocus(Qt.TabFocusReason);
        }

        function onFocusLast() {
            if (addSyncButton.enabled) {
                addSyncButton.forceActiveFocus(Qt.TabFocusReason);
            } else {
                // The item that Backtab on "Add Space" would reach in the focus chain: the last entry's control,
                // or "Manage Account" when the list is empty.
                addSyncButton.nextItemInFocusChain(false).forceActiveFocus(Qt.TabFocusReason);
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: folderSyncPanel.spacing

        RowLayout {
            Layout.fillWidth: true

            Image {
                id: stateIcon
                objectName: "accountStateIcon"
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                sourceSize.width: width
                sourceSize.height: height
                source: HVUtils.resourcePath("fontawesome", folderSyncPanel.accountSettings.accountStateIconGlype, stateIcon.enabled)
            }

            Label {
                objectName: "connectionLabel"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: folderSyncPanel.accountSettings.connectionLabel
            }

            Item {
            }

            Button {
                id: manageAccountButton
                objectName: "manageAccountButton"
                text: qsTr("Manage Account")

                onClicked: {
                    accountMenu.open();
                    folderSyncPanel.announce(qsTr("Account options Menu"));
                }

                Keys.onBacktabPressed: event => {
                    folderSyncPanel.widget.parentFocusWidget.focusPrevious();
                    event.accepted = true;
                }

                Menu {
                    id: accountMenu
                    objectName: "accountMenu"

                    MenuItem {
                        objectName: "signInItem"
                        text: folderSyncPanel.accountState && folderSyncPanel.accountState.state === AccountState.SignedOut ? qsTr("Log in") : qsTr("Log out")
                        onTriggered: folderSyncPanel.accountSettings.slotToggleSignInState()
                    }

                    MenuItem {
                        objectName: "reconnectItem"
                        text: qsTr("Reconnect")
                        enabled: folderSyncPanel.accountState && folderSyncPanel.accountState.state !== AccountState.SignedOut
                                 && folderSyncPanel.accountState.state !== AccountState.Connected
                        onTriggered: folderSyncPanel.accountState.checkConnectivity(true)
                    }

                    MenuItem {
                        objectName: "webBrowserItem"
                        text: CommonStrings.showInWebBrowser()
                        onTriggered: Qt.openUrlExternally(folderSyncPanel.accountState.account.url)
                    }

                    MenuItem {
                        objectName: "removeAccountItem"
                        text: qsTr("Remove")
                        onTriggered: folderSyncPanel.accountSettings.slotDeleteAccount()
                    }
                }
            }
        }

        ScrollView {
            id: scrollView
            objectName: "scrollView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            rightPadding: folderSyncPanel.spacing * 2
            contentWidth: availableWidth
            clip: true
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ListView {
                id: listView
                objectName: "listView"
                focus: true
                boundsBehavior: Flickable.StopAtBounds
                model: folderSyncPanel.accountSettings.model
                spacing: folderSyncPanel.spacing

                onCurrentItemChanged: {
                    if (currentItem) {
                        currentItem.forceActiveFocus(Qt.TabFocusReason);
                    }
                }

                delegate: FocusScope {
                    id: folderDelegate
                    objectName: "folderDelegate"

                    required property string displayName
                    required property string subtitle
                    required property string statusIcon
                    required property double progress
                    required property string overallText
                    required property string itemText
                    required property string quota
                    required property var errorMsg
                    required property Folder folder
                    required property string accessibleDescription
                    required property int index

                    width: scrollView.availableWidth
                    implicitHeight: folderSyncPanel.normalSize

                    function openMenu() {
                        contextMenu.popup();
                        folderSyncPanel.announce(qsTr("Sync options menu"));
                    }

                    onOverallTextChanged: debounce.start()
                    onItemTextChanged: debounce.start()

                    Timer {
                        id: debounce
                        interval: 500
                        onTriggered: progressLoader.sourceComponent = folderDelegate.overallText !== "" || folderDelegate.itemText !== "" ? progressBar : quotaDisplay
                    }

                    Pane {
                        id: delegatePane
                        objectName: "delegatePane"
                        anchors.fill: parent
                        clip: true
                        focus: true
                        activeFocusOnTab: true

                        Accessible.role: Accessible.ListItem
                        Accessible.name: folderDelegate.accessibleDescription

                        background: Rectangle {
                            color: scrollView.palette.base
                            border.width: delegatePane.visualFocus || folderDelegate.ListView.isCurrentItem ? 2 : 0
                            border.color: scrollView.palette.highlight
                        }

                        Keys.onBacktabPressed: event => {
                            manageAccountButton.forceActiveFocus(Qt.TabFocusReason);
                            event.accepted = true;
                        }
                        Keys.onTabPressed: event => {
                            if (addSyncButton.enabled) {
                                addSyncButton.forceActiveFocus(Qt.TabFocusReason);
                            } else {
                                folderSyncPanel.widget.parentFocusWidget.focusNext();
                            }
                            event.accepted = true;
                        }
                        Keys.onSpacePressed: event => {
                            folderDelegate.openMenu();
                            event.accepted = true;
                        }

                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            onClicked: mouse => {
                                if (mouse.button === Qt.RightButton) {
                                    folderDelegate.openMenu();
                                } else {
                                    listView.currentIndex = folderDelegate.index;
                                    folderDelegate.forceActiveFocus(Qt.TabFocusReason);
                                }
                            }
                        }

                        SpaceDelegate {
                            objectName: "spaceDelegate"
                            anchors.fill: parent
                            spacing: folderSyncPanel.spacing
                            title: folderDelegate.displayName
                            description: folderDelegate.subtitle
                            imageSource: folderDelegate.folder && folderDelegate.folder.space
                                         ? folderDelegate.folder.space.image.qmlImageUrl
                                         : HVUtils.resourcePath("remixicons", "\uee8f", enabled, FontIcon.Half)
                            statusSource: HVUtils.resourcePath("fontawesome", folderDelegate.statusIcon, enabled)

                            Loader {
                                id: progressLoader
                                objectName: "progressLoader"
                                Layout.fillWidth: true
                                Layout.minimumHeight: 10
                                Accessible.ignored: true
                                sourceComponent: quotaDisplay
                            }

                            FolderError {
                                id: folderError
                                objectName: "folderError"
                                Layout.fillWidth: true
                                Accessible.ignored: true
                                errorMessages: folderDelegate.errorMsg

                                onCollapsedChanged: {
                                    if (!collapsed) {
                                        folderDelegate.implicitHeight = folderSyncPanel.normalSize + folderError.implicitHeight + 10;
                                    } else {
                                        folderDelegate.implicitHeight = folderSyncPanel.normalSize;
                                    }
                                }
                            }
                        }
                    }

                    Image {
                        id: moreButton
                        objectName: "moreButton"
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.topMargin: 10
                        width: 24
                        height: 24
                        source: HVUtils.resourcePath("fontawesome", "\uf142", moreButton.enabled)
                        sourceSize.width: 24
                        sourceSize.height: 24
                        fillMode: Image.PreserveAspectFit
                        clip: true
                        Accessible.ignored: true

                        MouseArea {
                            anchors.fill: parent
                            onClicked: folderDelegate.openMenu()
                        }

                        Menu {
                            id: contextMenu
                            objectName: "folderMenu"

                            MenuItem {
                                objectName: "showInFileBrowserItem"
                                text: CommonStrings.showInFileBrowser()
                                onTriggered: HVUtils.showInFileManager(folderDelegate.folder.path)
                            }

                            MenuItem {
                                objectName: "showInWebBrowserItem"
                                text: CommonStrings.showInWebBrowser()
                                onTriggered: folderDelegate.folder.openInWebBrowser()
                            }

                            MenuSeparator {
                            }

                            MenuItem {
                                objectName: "forceSyncItem"
                                text: folderDelegate.folder && folderDelegate.folder.isSyncRunning ? qsTr("Restart sync") : qsTr("Force sync now")
                                // A folder waiting for its journal tries it again.
                                visible: folderDelegate.folder && (folderDelegate.folder.isReady || folderDelegate.folder.isWaitingForJournal)
                                height: visible ? implicitHeight : 0
                                enabled: folderSyncPanel.connected && folderDelegate.folder && !folderDelegate.folder.isSyncPaused
                                onTriggered: folderSyncPanel.accountSettings.slotForceSyncCurrentFolder(folderDelegate.folder)
                            }

                            MenuItem {
                                objectName: "pauseItem"
                                text: folderDelegate.folder && folderDelegate.folder.isSyncPaused ? qsTr("Resume sync") : qsTr("Pause sync")
                                visible: folderDelegate.folder && folderDelegate.folder.isReady
                                height: visible ? implicitHeight : 0
                                enabled: folderSyncPanel.connected
                                onTriggered: folderSyncPanel.accountSettings.slotEnableCurrentFolder(folderDelegate.folder, true)
                            }

                            MenuItem {
                                objectName: "chooseWhatToSyncItem"
                                text: qsTr("Choose what to sync")
                                visible: folderDelegate.folder && folderDelegate.folder.isReady && folderDelegate.folder.vfsMode !== 1
                                height: visible ? implicitHeight : 0
                                onTriggered: folderSyncPanel.accountSettings.showSelectiveSyncDialog(folderDelegate.folder)
                            }

                            MenuItem {
                                objectName: "removeSpaceItem"
                                text: qsTr("Remove Space")
                                visible: folderDelegate.folder && !folderDelegate.folder.isDeployed
                                height: visible ? implicitHeight : 0
                                onTriggered: folderSyncPanel.accountSettings.slotRemoveCurrentFolder(folderDelegate.folder)
                            }
                        }
                    }

                    Component {
                        id: quotaDisplay

                        Label {
                            objectName: "quotaLabel"
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            Accessible.ignored: true
                            text: folderDelegate.quota
                            visible: folderDelegate.quota !== "" && folderDelegate.overallText === ""
                        }
                    }

                    Component {
                        id: progressBar

                        ColumnLayout {
                            objectName: "progressDisplay"
                            Layout.fillWidth: true

                            ProgressBar {
                                objectName: "progressBar"
                                Layout.fillWidth: true
                                value: folderDelegate.progress
                                visible: folderDelegate.overallText !== "" || folderDelegate.itemText !== ""
                                indeterminate: value === 0
                            }

                            Label {
                                objectName: "overallText"
                                Layout.fillWidth: true
                                elide: Text.ElideMiddle
                                textFormat: Text.PlainText
                                Accessible.ignored: true
                                text: folderDelegate.overallText
                            }

                            Label {
                                objectName: "itemText"
                                Layout.fillWidth: true
                                elide: Text.ElideMiddle
                                textFormat: Text.PlainText
                                Accessible.ignored: true
                                text: folderDelegate.itemText
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Button {
                id: addSyncButton
                objectName: "addSyncButton"
                text: qsTr("Add Space")
                enabled: folderSyncPanel.connected && Number(folderSyncPanel.accountSettings.unsyncedSpaces) > 0
                onClicked: folderSyncPanel.accountSettings.slotAddFolder()

                Keys.onBacktabPressed: event => {
                    if (listView.currentItem) {
                        listView.currentItem.forceActiveFocus(Qt.TabFocusReason);
                    }
                    event.accepted = true;
                }
                Keys.onTabPressed: event => {
                    folderSyncPanel.widget.parentFocusWidget.focusNext();
                    event.accepted = true;
                }
            }

            Item {
                Layout.fillWidth: true
            }

            Label {
                objectName: "spacesCount"
                visible: folderSyncPanel.connected
                // The 64-bit counts reach QML as values that "+" would join as text.
                text: qsTr("You are synchronizing %1 out of %2 Spaces").arg(Number(folderSyncPanel.accountSettings.syncedSpaces))
                                                                       .arg(Number(folderSyncPanel.accountSettings.syncedSpaces) + Number(folderSyncPanel.accountSettings.unsyncedSpaces))
            }
        }
    }
}
