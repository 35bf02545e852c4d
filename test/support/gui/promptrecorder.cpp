#include "support/gui/promptrecorder.h"

namespace HVX::Test {

PromptRecorder::PromptRecorder()
{
    AccountPrompts::setInstance(this);
}

PromptRecorder::~PromptRecorder()
{
    AccountPrompts::setInstance(nullptr);
    for (const auto &page : std::as_const(modalPages)) {
        delete page.widget.data();
    }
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
