#include "updateurldialog/updateurldialog.h"

namespace HVX {

UpdateUrlDialog::UpdateUrlDialog(const QString &title, const QString &content, const QUrl &oldUrl, const QUrl &newUrl, QWidget *parent)
    : QmlUtils::HVQuickWidget(parent)
    , _oldUrl(oldUrl)
    , _newUrl(newUrl)
    , _content(content)
{
    setWindowTitle(title);
    setHVContext(QUrl(QStringLiteral("qrc:/qt/qml/eu/Veltaro/gui/qml/UpdateUrlDialog.qml")), parent, this, QJSEngine::CppOwnership);
}

UpdateUrlDialog *UpdateUrlDialog::fromAccount(const AccountPtr &account, const QUrl &newUrl, QWidget *parent)
{
    // The name and the new URL come from the server: shown as text, never as markup.
    const QString name = account->displayNameWithHost().toHtmlEscaped();
    auto *dialog = new UpdateUrlDialog(tr("Url update requested for %1").arg(account->displayNameWithHost()),
        tr("The URL for <b>%1</b> changed from:<br><b>%2</b> to:<br> <b>%3</b>.<br><br>Do you want to accept the new URL permanently?<br>This will "
           "cause an application restart.")
            .arg(name, account->url().toString().toHtmlEscaped(), newUrl.toString().toHtmlEscaped()),
        account->url(), newUrl, parent);
    dialog->setRequiresRestart(true);
    return dialog;
}

void UpdateUrlDialog::setRequiresRestart(bool requiresRestart)
{
    if (_requiresRestart == requiresRestart) {
        return;
    }
    _requiresRestart = requiresRestart;
    Q_EMIT requiresRestartChanged();
}

}
