#include "quickwidget/hvquickwidget.h"

#include "dialogs/dialogrunner.h"
#include "widgets/fonticonmessagebox.h"

#include "resources/icons/coreimageprovider.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

namespace HVX::QmlUtils {

HVQuickWidget::HVQuickWidget(QWidget *parent)
    : QQuickWidget(parent)
{
    // Qt 6.4 does not look there by itself; the views' own types (one view built on another) come from the
    // module definition in the resources.
    engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void HVQuickWidget::setHVContext(const QUrl &url, QWidget *parentFocusWidget, QObject *contextObject, QJSEngine::ObjectOwnership ownership)
{
    // A host that is its own context object takes its scene along when it goes; the unloading below would run
    // on a host that is already half destroyed.
    if (ownership == QJSEngine::CppOwnership && contextObject != this) {
        // Direct: the scene must be gone before the object's destruction goes on.
        connect(contextObject, &QObject::destroyed, this, [this] { setSource({}); }, Qt::DirectConnection);
    }
    rootContext()->setContextProperty(QStringLiteral("hvQuickWidget"), this);
    rootContext()->setContextProperty(QStringLiteral("hvContext"), contextObject);
    QJSEngine::setObjectOwnership(contextObject, ownership);
    engine()->addImageProvider(QStringLiteral("Veltaro"), new Resources::CoreImageProvider);
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    if (parentFocusWidget) {
        _parentFocusWidget = parentFocusWidget;
    }
    setSource(url);
    failOnErrors();
}

void HVQuickWidget::setHVContext(const QUrl &url, QWidget *widget)
{
    setHVContext(url, widget, widget, QJSEngine::CppOwnership);
}

void HVQuickWidget::setParentFocusWidget(QWidget *widget)
{
    _parentFocusWidget = widget;
}

bool HVQuickWidget::event(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        QTimer::singleShot(0, this, &HVQuickWidget::enabledChanged);
    }
    return QQuickWidget::event(event);
}

void HVQuickWidget::focusInEvent(QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::TabFocusReason:
        Q_EMIT focusFirst();
        break;
    case Qt::BacktabFocusReason:
        Q_EMIT focusLast();
        break;
    default:
        break;
    }
    QQuickWidget::focusInEvent(event);
}

void HVQuickWidget::failOnErrors()
{
    const auto qmlErrors = errors();
    if (qmlErrors.isEmpty()) {
        return;
    }
    QString text;
    QDebug(&text) << qmlErrors;
    auto *box = new FontIconMessageBox(Resources::FontIcon(Resources::FontIcon::DefaultGlyphes::Warning, Resources::FontIcon::Size::Normal, QColor()),
        QStringLiteral("QML Error"), text, QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    DialogRunner::exec(box);
    qFatal("A qml error occurred %s", qPrintable(text));
}

}
