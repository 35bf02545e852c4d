#pragma once

#include "accountprompts/accountprompts.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

namespace HVX::Test {

// Answers the questions of the account objects for a test while it lives: every question becomes a real,
// unshown QDialog that the test accepts or rejects.
class PromptRecorder : public QObject, public AccountPrompts
{
    Q_OBJECT
public:
    struct TlsQuestion
    {
        QList<QSslError> errors;
        QString host;
        QPointer<QDialog> dialog;
    };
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

    QList<TlsQuestion> tlsQuestions;
    QStringList appProviderErrors;
    QList<ModalPage> modalPages;

    QDialog *createTlsErrorDialog(const QList<QSslError> &errors, const QString &host, QWidget *parent) override;
    void showAppProviderError(const QString &message, QWidget *parent) override;
    QDialog *showModalPage(const AccountPtr &account, const QString &title, const QUrl &page, QObject *context, QWidget *parent) override;

Q_SIGNALS:
    void tlsQuestionAsked();
    void modalPageShown();
};

}
