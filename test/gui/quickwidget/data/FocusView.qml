import QtQuick
import QtQuick.Controls
import eu.Veltaro.gui 1.0

// A view that takes part in the focus hand-over as the program's views do.
Item {
    id: root

    readonly property HVQuickWidget widget: hvQuickWidget

    implicitWidth: 300
    implicitHeight: 60

    Connections {
        target: root.widget
        function onFocusFirst() { first.forceActiveFocus(Qt.TabFocusReason) }
        function onFocusLast() { last.forceActiveFocus(Qt.TabFocusReason) }
    }

    Row {
        Button {
            id: first
            objectName: "first"
            text: "First"
            Keys.onBacktabPressed: root.widget.parentFocusWidget.focusPrevious()
        }
        Button {
            objectName: "middle"
            text: "Middle"
        }
        Button {
            id: last
            objectName: "last"
            text: "Last"
            Keys.onTabPressed: root.widget.parentFocusWidget.focusNext()
        }
    }
}
