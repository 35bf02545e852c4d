// What the account page shows over its view: modal widgets and dialogs, and the server's request for a new URL.
#include "settings/accountsettings/accountsettings.h"
#include "ui_accountsettings.h"

#include "application/application.h"
#include "common/restartmanager/restartmanager.h"
#include "settings/accountmodalwidget/accountmodalwidget.h"
#include "settings/settingsdialog/settingsdialog.h"
#include "updateurldialog/updateurldialog.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcAccountSettingsModal, "gui.account.settings", QtInfoMsg)

HVX::SettingsDialog *settingsDialog()
{
    return qobject_cast<HVX::SettingsDialog *>(HVX::Application::settingsDialogIfAny());
}
}

namespace HVX {

// Tells the settings window that something modal is open for this account. Each call is to be
// matched by one endModal; without a settings window or an account both do nothing.
void AccountSettings::beginModal()
{
    if (auto *dialog = settingsDialog(); dialog && _accountState) {
        dialog->beginAccountModal(_accountState->account().data());
    }
}

void AccountSettings::endModal()
{
    if (auto *dialog = settingsDialog(); dialog && _accountState) {
        dialog->endAccountModal(_accountState->account().data());
    }
}

void AccountSettings::addModalWidget(AccountModalWidget *widget)
{
    _ui->stackedWidget->addWidget(widget);
    _ui->stackedWidget->setCurrentWidget(widget);
    // The widget may answer more than once before it is gone; only its first answer ends its modal.
    connect(
        widget, &AccountModalWidget::finished, this,
        [widget, this] {
            // Deletion is deferred because the widget is still sending its signal. The stack drops
            // a deleted page and shows a remaining one by itself, so nothing here switches back.
            widget->deleteLater();
            endModal();
        },
        Qt::SingleShotConnection);
    beginModal();
}

void AccountSettings::addModalLegacyDialog(QWidget *widget, ModalWidgetSizePolicy sizePolicy)
{
    // Only the destruction of the widget ends this modal; one that merely hides when closed would
    // leave its frame on the page. The attribute is therefore tested here and again once the
    // widget sits in the frame.
    if (!widget->testAttribute(Qt::WA_DeleteOnClose)) {
        qCWarning(lcAccountSettingsModal) << "Missing WA_DeleteOnClose! (1)" << widget->metaObject()->className() << widget;
    }
    auto *outer = new QWidget;
    auto *groupBox = new QGroupBox;
    switch (sizePolicy) {
    case ModalWidgetSizePolicy::Minimum: {
        auto *layout = new QGridLayout(outer);
        // The alignment keeps the box at the size it asks for, in the middle of the page; the
        // other policy lets it fill the page up to a margin of 50 on each side.
        layout->addWidget(groupBox, 0, 0, Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    }
    case ModalWidgetSizePolicy::Expanding: {
        auto *layout = new QHBoxLayout(outer);
        layout->setContentsMargins(50, 50, 50, 50);
        layout->addWidget(groupBox);
        break;
    }
    }
    auto *boxLayout = new QHBoxLayout(groupBox);
    // The layout gives the dialog a new parent and takes away its window type, so it appears
    // inside the page. It then has no title bar, and the box shows its title instead.
    boxLayout->addWidget(widget);
    groupBox->setTitle(widget->windowTitle());
    _ui->stackedWidget->addWidget(outer);
    _ui->stackedWidget->setCurrentWidget(outer);
    if (!widget->testAttribute(Qt::WA_DeleteOnClose)) {
        qCWarning(lcAccountSettingsModal) << "Missing WA_DeleteOnClose! (2)" << widget->metaObject()->className() << widget;
    }
    // Runs when the dialog is closed and also when the page's destructor deletes the stack; in the
    // second case the settings window is not told.
    connect(widget, &QObject::destroyed, this, [outer, this] {
        outer->deleteLater();
        if (!_goingDown) {
            endModal();
        }
    });
    widget->setVisible(true);
    beginModal();
}

void AccountSettings::askToUpdateUrl(const QUrl &newUrl)
{
    // The pointer clears itself when the dialog is deleted, so further requests are ignored until
    // the present question is gone.
    if (_updateUrlDialog || !_accountState) {
        return;
    }
    const auto account = _accountState->account();
    auto *window = Application::settingsDialogIfAny();
    _updateUrlDialog = UpdateUrlDialog::fromAccount(account, newUrl, window);
    QPointer<Account> accountGuard = account.data();
    // Connected before the modal's own accept, so it runs first. The URL is set before saving is
    // requested, so that the new one is stored, and the restart comes last.
    connect(_updateUrlDialog, &UpdateUrlDialog::accepted, this, [accountGuard, newUrl] {
        if (!accountGuard) {
            return;
        }
        accountGuard->setUrl(newUrl);
        Q_EMIT accountGuard->wantsAccountSaved(accountGuard);
        RestartManager::requestRestart();
    });
    auto *modal = new AccountModalWidget(_updateUrlDialog->windowTitle(), _updateUrlDialog, window);
    // The dialog's answer is passed to the frame, whose finished signal makes addModalWidget
    // remove it.
    connect(_updateUrlDialog, &UpdateUrlDialog::accepted, modal, &AccountModalWidget::accept);
    connect(_updateUrlDialog, &UpdateUrlDialog::rejected, modal, &AccountModalWidget::reject);
    addModalWidget(modal);
}

}
