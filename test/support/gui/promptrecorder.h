#pragma once

#include "accountprompts/accountprompts.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

namespace HVX::Test {

// Shows the account objects' pages for a test while it lives: every page becomes a real, unshown QDialog that
// the test accepts or rejects.
class PromptRecorder : public QObject, public AccountPrompts
{
    Q_OBJECT
public:
    struct ModalPage
    {
        AccountPtr account;
        QString title;
        QUrl page;
        QPointer<QObject> context;
        QPointer<QDialog> widget;
    };

    PromptRecorder();
    ~PromptRecorder() override;

    // Whether modal pages can be shown (an account without a page in the settings window: false).
    bool hasAccountPages = true;

    QList<ModalPage> modalPages;

    QDialog *showModalPage(const AccountPtr &account, const QString &title, const QUrl &page, QObject *context, QWidget *parent) override;

Q_SIGNALS:
    void modalPageShown();
};

}
