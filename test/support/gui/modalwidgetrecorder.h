#pragma once

#include "account/account.h"
#include "settings/accountmodalwidget/accountmodalwidget.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace HVX::Test {

// Records, while it lives, every modal widget that an account page of the settings window shows: its account,
// title, QML page and context object (for a QML page), and the widget, which goes once it finished.
class ModalWidgetRecorder : public QObject
{
    Q_OBJECT
public:
    struct ModalPage
    {
        AccountPtr account;
        QString title;
        QUrl page;
        QPointer<QObject> context;
        QPointer<AccountModalWidget> widget;
    };

    ModalWidgetRecorder();
    ~ModalWidgetRecorder() override;

    QList<ModalPage> modalPages;

    // The QML view of a modal widget made from a QML page; null for one with a plain inner widget.
    static QObject *contextOf(const AccountModalWidget *widget);

Q_SIGNALS:
    void modalPageShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}
