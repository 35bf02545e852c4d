#include "support/gui/promptrecorder.h"

namespace HVX::Test {

PromptRecorder::PromptRecorder()
{
    AccountPrompts::setInstance(this);
}

PromptRecorder::~PromptRecorder()
{
    AccountPrompts::setInstance(nullptr);
    for (const auto &question : std::as_const(tlsQuestions)) {
        delete question.dialog.data();
    }
    for (const auto &page : std::as_const(modalPages)) {
        delete page.widget.data();
    }
}

QDialog *PromptRecorder::createTlsErrorDialog(const QList<QSslError> &errors, const QString &host, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    tlsQuestions.append({errors, host, dialog});
    Q_EMIT tlsQuestionAsked();
    return dialog;
}

void PromptRecorder::showAppProviderError(const QString &message, QWidget *)
{
    appProviderErrors.append(message);
}

QDialog *PromptRecorder::showModalPage(const AccountPtr &account, const QString &title, const QUrl &page, QObject *context, QWidget *parent)
{
    if (!hasAccountPages) {
        delete context;
        return nullptr;
    }
    // Like the account page: the page goes once it finished, and the context object with it.
    auto *widget = new QDialog(parent);
    context->setParent(widget);
    connect(widget, &QDialog::finished, widget, &QObject::deleteLater);
    modalPages.append({account, title, page, context, widget});
    Q_EMIT modalPageShown();
    return widget;
}

}
