/*
 * Builds the account page and keeps the values its QML view binds to in step with the account.
 * Changes of the connection state run through slotAccountStateChanged, which refreshes the folder
 * rows, picks the connection text and icon and, once connected, has the spaces counted. The
 * results are stored in fields and announced by change signals, which make the view read them
 * again. The slots that work on the account test its pointer first and do nothing when it is null.
 */
#include "settings/accountsettings/accountsettings.h"
#include "ui_accountsettings.h"

#include "accountmanager/accountmanager.h"
#include "common/utility/utility.h"
#include "configfile/configfile.h"
#include "dialogs/dialogrunner.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderstatusmodel/folderstatusmodel.h"
#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "networkinformation/networkinformation.h"
#include "scheduling/syncscheduler.h"
#include "servernotifications/accountnotifications.h"
#include "spaces/spaceimageprovider.h"
#include "widgets/fonticonmessagebox.h"

#include <QtCore/QLoggingCategory>
#include <QtQml/QQmlEngine>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcAccountSettings, "gui.account.settings", QtInfoMsg)

const QUrl folderView()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/eu/Veltaro/gui/qml/FolderDelegate.qml"));
}
}

namespace HVX {

AccountSettings::AccountSettings(const AccountStatePtr &accountState, QWidget *parent)
    : QWidget(parent)
    , _ui(new Ui::AccountSettings)
    , _model(new FolderStatusModel(this))
    , _sortModel(new QSortFilterProxyModel(this))
    , _accountState(accountState)
    , _notifications(new AccountNotifications(accountState, this))
{
    _ui->setupUi(this);

    _model->setAccountState(_accountState);
    _sortModel->setSourceModel(_model);
    // The proxy puts the rows with the highest priority value first. It sorts again by itself when
    // the source data changes, so this one call is enough.
    _sortModel->setSortRole(static_cast<int>(FolderStatusModel::Roles::Priority));
    _sortModel->sort(0, Qt::DescendingOrder);

    if (_accountState) {
        _ui->quickWidget->engine()->addImageProvider(QStringLiteral("space"), new Spaces::SpaceImageProvider(_accountState->account()));
    }
    _ui->quickWidget->setHVContext(folderView(), this);

    if (auto *folderMan = FolderMan::instance()) {
        connect(folderMan, &FolderMan::folderListChanged, _model, &FolderStatusModel::resetFolders);
    }
    connect(_notifications, &AccountNotifications::notificationsChanged, this, &AccountSettings::notificationsChanged);
    if (_accountState) {
        connect(_accountState->account().data(), &Account::requestUrlUpdate, this, &AccountSettings::askToUpdateUrl);
        connect(_accountState.data(), &AccountState::stateChanged, this, &AccountSettings::slotAccountStateChanged);
    }
    // The signal connected above reports only later changes, so the present state is applied once
    // by hand; this gives the label and the icon their first values.
    slotAccountStateChanged();
    // The notifications follow later connections themselves; this one was made before the page.
    updateNotifications();
    if (_accountState) {
        connect(_accountState.data(), &AccountState::isSettingUpChanged, this, [this] { showSettingUp(_accountState && _accountState->isSettingUp()); });
    }
    _ui->stackedWidget->setCurrentWidget(_ui->quickWidget);
}

AccountSettings::~AccountSettings()
{
    // Must be set before the stack is deleted: the handler for a destroyed dialog reads it to
    // leave out endModal.
    _goingDown = true;
    // The hosted dialogs go now, while their connections can still read this page; left to the base class they
    // would call back into a page that is no longer one.
    delete _ui->stackedWidget;
    // Frees only the structure with the pointers; the remaining widgets are children of the page
    // and go with it.
    delete _ui;
}

const QSet<Notification> &AccountSettings::notifications() const
{
    return _notifications->notifications();
}

void AccountSettings::updateNotifications()
{
    _notifications->updateNotifications();
}

void AccountSettings::markNotificationsRead()
{
    _notifications->markNotificationsRead();
}

void AccountSettings::focusNext()
{
    focusNextChild();
}

void AccountSettings::focusPrevious()
{
    focusPreviousChild();
}

void AccountSettings::showSettingUp(bool settingUp)
{
    if (settingUp) {
        _ui->spinner->startAnimation();
        _ui->stackedWidget->setCurrentWidget(_ui->loadingPage);
    } else {
        _ui->spinner->stopAnimation();
        _ui->stackedWidget->setCurrentWidget(_ui->quickWidget);
    }
}

void AccountSettings::slotAccountStateChanged()
{
    if (!_accountState) {
        return;
    }
    const auto state = _accountState->state();
    const auto account = _accountState->account();
    qCDebug(lcAccountSettings) << "Account state changed to" << state << "for account" << account.data();

    // This passes on every folder the manager lists, without the filter by account that
    // slotSpacesUpdated applies.
    if (auto *folderMan = FolderMan::instance()) {
        for (auto *folder : folderMan->folders()) {
            _model->slotUpdateFolderState(folder);
        }
    }

    switch (state) {
    case AccountState::SignedOut:
        showConnectionLabel(tr("Signed out"), SyncResult::Offline, {});
        break;
    case AccountState::Disconnected:
        showConnectionLabel(tr("Disconnected"), SyncResult::Offline, {});
        break;
    case AccountState::Connected:
        // A server that is not fully supported still counts as connected: the text stays the same,
        // but the icon shows a problem and the version warning is added below the text.
        if (account->serverSupportLevel() == Account::ServerSupportLevel::Supported) {
            showConnectionLabel(tr("Connected"), SyncResult::Success, {});
        } else {
            showConnectionLabel(tr("Connected"), SyncResult::Problem,
                {tr("The server version %1 is unsupported! Proceed at your own risk.").arg(account->capabilities().status().versionString())});
        }
        break;
    case AccountState::Connecting:
        // The more specific reason wins: first a captive portal, then a metered network if the
        // configuration pauses syncing on one, and the plain text only when neither applies.
        if (NetworkInformation::instance()->isBehindCaptivePortal()) {
            showConnectionLabel(tr("Captive portal prevents connections to the server."), SyncResult::Offline, {});
        } else if (NetworkInformation::instance()->isMetered() && ConfigFile().pauseSyncWhenMetered()) {
            showConnectionLabel(tr("Sync is paused due to metered internet connection"), SyncResult::Offline, {});
        } else {
            showConnectionLabel(tr("Connecting..."), SyncResult::Undefined, {});
        }
        break;
    }

    if (state == AccountState::Connected) {
        // Connected can be reached many times while the page lives. The stored connection tests
        // false until it is made, so the signal is connected once and an update does not run the
        // slot several times.
        if (!_spacesConnection) {
            _spacesConnection = connect(account->spacesManager(), &GraphApi::SpacesManager::updated, this, &AccountSettings::slotSpacesUpdated);
        }
        // Counts at once as well, because an update sent before the connection above was made
        // would not have reached this page.
        slotSpacesUpdated();
    }
}

// Sets the text and the icon together, which is why one signal serves both properties. The errors
// are taken by value since the message is put in front of them: "Connected" with one error becomes
// two lines, the message first and the error below it.
void AccountSettings::showConnectionLabel(const QString &message, SyncResult::Status status, QStringList errors)
{
    if (errors.isEmpty()) {
        _connectionLabel = message;
    } else {
        errors.prepend(message);
        _connectionLabel = errors.join(QLatin1Char('\n'));
        qCDebug(lcAccountSettings) << _connectionLabel;
    }
    _accountStateIconGlype = SyncResult(status).glype();
    Q_EMIT connectionLabelChanged();
}

void AccountSettings::slotSpacesUpdated()
{
    if (!_accountState) {
        return;
    }
    auto *spacesManager = _accountState->account()->spacesManager();
    QList<GraphApi::Space *> enabledSpaces = spacesManager->spaces();
    // Disabled spaces are left out here and again in the folder loop below, so that both numbers
    // count the same kind of space.
    enabledSpaces.removeIf([](const GraphApi::Space *space) { return space->disabled(); });

    // A space counts once however many folders sync it, so the difference below cannot wrap.
    QSet<const GraphApi::Space *> syncedSpaces;
    if (auto *folderMan = FolderMan::instance()) {
        for (const auto *folder : folderMan->folders()) {
            const auto *space = folder->space();
            if (folder->accountState() == _accountState && space && !space->disabled()) {
                syncedSpaces.insert(space);
            }
        }
    }
    const auto synced = static_cast<uint64_t>(syncedSpaces.size());
    const auto enabled = static_cast<uint64_t>(enabledSpaces.size());
    // With five enabled spaces and three folders on two of them, synced is 2 and unsynced is 3.
    // Should the folders name more spaces than the manager lists, say 2 against 1, the result is 0
    // instead of a huge unsigned number.
    const uint64_t unsynced = enabled > synced ? enabled - synced : 0;

    // Each signal is sent only when its own number changed, so a repeated update with the same
    // spaces does not disturb the view.
    if (unsynced != _unsyncedSpaces) {
        _unsyncedSpaces = unsynced;
        Q_EMIT unsyncedSpacesChanged();
    }
    if (synced != _syncedSpaces) {
        _syncedSpaces = synced;
        Q_EMIT syncedSpacesChanged();
    }
}

void AccountSettings::slotToggleSignInState()
{
    if (!_accountState) {
        return;
    }
    if (_accountState->isSignedOut()) {
        _accountState->signIn();
    } else {
        _accountState->signOutByUi();
    }
}

// Only asks the question; the removal itself happens in the handler of the "Remove connection"
// button, so any other way of closing the box leaves the account as it is.
void AccountSettings::slotDeleteAccount()
{
    if (!_accountState) {
        return;
    }
    // The text is HTML, so the account's name is escaped; a character such as "<" in it would
    // otherwise be read as markup.
    auto *box = new FontIconMessageBox(Resources::FontIcon(Resources::FontIcon::DefaultGlyphes::Question, Resources::FontIcon::Size::Normal, QColor()),
        tr("Confirm Account Removal"),
        tr("<p>Do you really want to remove the connection to the account %1«?</p><p><b>Note:</b> This will <b>not</b> delete any files.</p>")
            .arg(Utility::escape(_accountState->account()->displayNameWithHost())),
        QMessageBox::NoButton, this);
    auto *yesButton = box->addButton(tr("Remove connection"), QMessageBox::YesRole);
    box->addButton(tr("Cancel"), QMessageBox::NoRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->onClicked(yesButton, this, [this] {
        // The user may answer much later, so the test from the start of the method is repeated
        // here.
        if (!_accountState) {
            return;
        }
        // The order matters: sign out first, then stop the running sync if it belongs to this
        // account, and delete last, so that no sync is still at work for an account being removed.
        // A running sync of another account is left alone.
        _accountState->signOutByUi();
        if (auto *folderMan = FolderMan::instance()) {
            auto *current = folderMan->scheduler()->currentSync();
            if (current && current->accountState() == _accountState) {
                folderMan->scheduler()->terminateCurrentSync(QStringLiteral("Account about to be removed"));
            }
        }
        AccountManager::instance()->deleteAccount(_accountState);
    });
    DialogRunner::open(box);
}

}
