/*
 * Notices through an event filter on the application object when an account page puts a modal
 * widget on its stack, records it and emits modalPageShown(). The filter returns false on each
 * path, so the events still reach their receivers.
 */
#include "support/gui/modalwidgetrecorder.h"

#include "quickwidget/hvquickwidget.h"
#include "settings/accountsettings/accountsettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtQml/QQmlContext>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QStackedWidget>

namespace HVX::Test {

ModalWidgetRecorder::ModalWidgetRecorder()
{
    QCoreApplication::instance()->installEventFilter(this);
}

ModalWidgetRecorder::~ModalWidgetRecorder()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

QObject *ModalWidgetRecorder::contextOf(const AccountModalWidget *widget)
{
    auto *view = widget ? widget->findChild<QmlUtils::HVQuickWidget *>() : nullptr;
    return view ? view->rootContext()->contextProperty(QStringLiteral("hvContext")).value<QObject *>() : nullptr;
}

bool ModalWidgetRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // A page puts a modal widget on its stack: the stack gets it as a child.
    if (event->type() != QEvent::ChildAdded || !qobject_cast<QStackedWidget *>(watched)) {
        return false;
    }
    // The cast sees the full type because the widget is complete when it joins the stack; a child
    // given its parent during construction would not be recognised yet.
    auto *widget = qobject_cast<AccountModalWidget *>(static_cast<QChildEvent *>(event)->child());
    auto *page = qobject_cast<AccountSettings *>(watched->parent());
    if (!widget || !page) {
        return false;
    }
    // A widget added to a stack again is not recorded twice. The entry of a deleted widget holds
    // null, so a new widget at the same address still counts as new.
    for (const auto &known : std::as_const(modalPages)) {
        if (known.widget == widget) {
            return false;
        }
    }
    auto *view = widget->findChild<QmlUtils::HVQuickWidget *>();
    auto *box = widget->findChild<QGroupBox *>(QStringLiteral("groupBox"));
    modalPages.append({page->accountsState() ? page->accountsState()->account() : AccountPtr(), box ? box->title() : QString(),
        view ? view->source() : QUrl(), contextOf(widget), widget});
    Q_EMIT modalPageShown();
    return false;
}

}
