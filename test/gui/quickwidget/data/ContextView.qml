import QtQuick
import eu.Veltaro.gui 1.0

Item {
    readonly property HVQuickWidget widget: hvQuickWidget
    readonly property QtObject context: hvContext
    readonly property string contextName: hvContext ? hvContext.objectName : ""
}
