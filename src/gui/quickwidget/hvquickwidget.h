#pragma once

#include "veltaroguilib.h"

#include <QtCore/QPointer>
#include <QtQml/QJSEngine>
#include <QtQml/qqmlregistration.h>
#include <QtQuickWidgets/QQuickWidget>

namespace HVX::QmlUtils {

// Hosts one QML view of the program with its own engine. The view sees the host as "hvQuickWidget" and its one
// context object as "hvContext", and hands keyboard focus back to the widgets around it through
// parentFocusWidget, whose focusNext() and focusPrevious() it calls.
class HVX_GUI_EXPORT HVQuickWidget : public QQuickWidget
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("HVQuickWidget is created only by the program")
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QWidget *parentFocusWidget READ parentFocusWidget WRITE setParentFocusWidget)

public:
    explicit HVQuickWidget(QWidget *parent = nullptr);

    // Loads the view from the program's resources. With CppOwnership the context object stays its owner's and
    // the view is unloaded when it is destroyed; with JavaScriptOwnership the engine takes it. A view that does
    // not load is a fault of the program: it is shown and the process ends.
    void setHVContext(const QUrl &url, QWidget *parentFocusWidget, QObject *contextObject, QJSEngine::ObjectOwnership ownership);
    // The widget is both the focus widget and the context object, and stays its owner's.
    void setHVContext(const QUrl &url, QWidget *widget);

    QWidget *parentFocusWidget() const { return _parentFocusWidget; }
    void setParentFocusWidget(QWidget *widget);

Q_SIGNALS:
    // Keyboard focus came in by Tab: the view focuses its first control.
    void focusFirst();
    // Keyboard focus came in by Backtab: the view focuses its last control.
    void focusLast();
    // Emitted one event-loop turn after the enabled state changed.
    void enabledChanged();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void failOnErrors();

    QPointer<QWidget> _parentFocusWidget;
};

}
