import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import eu.Veltaro.gui 1.0
import eu.Veltaro.libsync 1.0

// The list of spaces of the spaces browser: a click or the arrow keys make an entry current, and the current
// entry's space is the browser's current space.
Pane {
    id: spacesView

    readonly property real normalSize: 170
    readonly property SpacesBrowser spacesBrowser: hvContext
    readonly property HVQuickWidget widget: hvQuickWidget

    Accessible.role: Accessible.List
    Accessible.name: qsTr("Spaces")
    spacing: 10

    Connections {
        target: spacesView.widget

        function onFocusFirst() {
            listView.forceActiveFocus(Qt.TabFocusReason);
        }

        function onFocusLast() {
            listView.forceActiveFocus(Qt.TabFocusReason);
        }
    }

    ScrollView {
        id: scrollView
        objectName: "scrollView"
        anchors.fill: parent
        clip: true
        rightPadding: spacesView.spacing * 2
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ListView {
            id: listView
            objectName: "listView"
            anchors.fill: parent
            spacing: spacesView.spacing
            focus: true
            boundsBehavior: Flickable.StopAtBounds
            model: spacesView.spacesBrowser.model

            onCurrentItemChanged: {
                if (currentItem) {
                    spacesView.spacesBrowser.currentSpace = currentItem.space;
                    currentItem.forceActiveFocus(Qt.TabFocusReason);
                } else {
                    spacesView.spacesBrowser.currentSpace = null;
                }
            }

            // The chosen space goes with a reset (the browser forgets it too): no entry stays current by itself.
            Connections {
                target: listView.model

                function onModelReset() {
                    listView.currentIndex = -1;
                }
            }

            Component.onCompleted: currentIndex = -1

            delegate: FocusScope {
                id: entry

                required property string name
                required property string subtitle
                required property string accessibleDescription
                required property Space space
                required property int index

                function selectSpace() {
                    listView.currentIndex = entry.index;
                }

                width: scrollView.availableWidth
                implicitHeight: spacesView.normalSize

                Pane {
                    id: delegatePane
                    objectName: "delegatePane"
                    anchors.fill: parent
                    clip: true
                    focus: true
                    activeFocusOnTab: true

                    Accessible.role: Accessible.ListItem
                    Accessible.name: entry.accessibleDescription
                    Accessible.selectable: true
                    Accessible.selected: entry.space === spacesView.spacesBrowser.currentSpace
                    Accessible.onPressAction: entry.selectSpace()

                    Keys.onTabPressed: event => {
                        spacesView.widget.parentFocusWidget.focusNext();
                        event.accepted = true;
                    }
                    Keys.onBacktabPressed: event => {
                        spacesView.widget.parentFocusWidget.focusPrevious();
                        event.accepted = true;
                    }

                    background: Rectangle {
                        objectName: "background"
                        border.width: 0
                        color: entry.ListView.isCurrentItem ? spacesView.palette.highlight : spacesView.palette.base
                    }

                    SpaceDelegate {
                        anchors.fill: parent
                        spacing: spacesView.spacing
                        title: entry.name
                        description: entry.subtitle
                        imageSource: entry.space ? entry.space.image.qmlImageUrl : ""
                        descriptionWrapMode: Text.WordWrap
                    }

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton
                        onClicked: entry.selectSpace()
                    }
                }
            }
        }
    }
}
