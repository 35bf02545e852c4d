/*
 * Keeps the account states in a map by uuid and mirrors them in the settings. Restored and new
 * accounts both end in addAccountState, which connects the account's save request, stores the
 * state and announces it. save rewrites the whole array from the map, so a change lasts only if
 * the map or the account holds it by then. A deleted account's state goes through the event loop,
 * while shutdown destroys the states directly.
 */
#include "accountmanager/accountmanager.h"

#include "common/asserts/asserts.h"
#include "configfile/configfile.h"
#include "creds/credentialmanager.h"
#include "creds/httpcredentialsgui.h"
#include "guiutility/syncroottags.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtQml/QJSEngine>

#include <algorithm>
#include <optional>

namespace {
Q_LOGGING_CATEGORY(lcAccountManager, "gui.account.manager", QtInfoMsg)

const QString accountsC()
{
    return QStringLiteral("Accounts");
}
const QString urlC()
{
    return QStringLiteral("url");
}
const QString displayNameC()
{
    return QStringLiteral("display-name");
}
const QString uuidC()
{
    return QStringLiteral("uuid");
}
const QString capabilitiesC()
{
    return QStringLiteral("capabilities");
}
const QString defaultSyncRootC()
{
    return QStringLiteral("default_sync_root");
}
const QString caCertsC()
{
    return QStringLiteral("CaCertificates");
}
}

namespace HVX {

AccountManager *AccountManager::instance()
{
    static AccountManager manager;
    return &manager;
}

AccountManager *AccountManager::create(QQmlEngine *, QJSEngine *)
{
    auto *manager = instance();
    // Without this the engine could delete the object on its own end, although it is a
    // function-local static that is destroyed at process exit.
    QJSEngine::setObjectOwnership(manager, QJSEngine::CppOwnership);
    return manager;
}

bool AccountManager::restore()
{
    auto settings = ConfigFile::makeQSettings();
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcAccountManager) << "Could not read settings from" << settings.fileName() << settings.status();
        return false;
    }

    const int size = settings.beginReadArray(accountsC());
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        const QVariant url = settings.value(urlC());
        // An entry without a URL never reaches the map, so the next save drops it from the
        // settings as well.
        if (!url.isValid()) {
            qCWarning(lcAccountManager) << "No URL for account " << settings.group();
            continue;
        }
        // An entry without a uuid gets a new one, which lasts only once save has written it.
        const QUuid uuid = settings.value(uuidC(), QUuid::createUuid()).toUuid();
        auto account = createAccount(uuid);
        account->setUrl(url.toUrl());
        // Nothing listens to the new account yet, so the change signal reaches no one.
        account->setDavDisplayName(settings.value(displayNameC()).toString());
        auto capabilities = settings.value(capabilitiesC()).toMap();
        capabilities.insert(QStringLiteral("cached"), true);
        account->setCapabilities(Capabilities(account->url(), capabilities));
        account->setDefaultSyncRoot(settings.value(defaultSyncRootC()).toString());
        // Has to come before the state is made: the constructor of AccountState connects to the
        // logout request only when credentials are there.
        account->setCredentials(new HttpCredentialsGui);

        const auto certificates = QSslCertificate::fromData(settings.value(caCertsC()).toByteArray(), QSsl::Pem);
        qCInfo(lcAccountManager) << "Restored: " << certificates.count() << " unknown certs.";
        account->setApprovedCerts(certificates);

        addAccountState(AccountState::loadFromSettings(account, settings));
    }
    settings.endArray();
    return true;
}

void AccountManager::save()
{
    auto settings = ConfigFile::makeQSettings();
    // The old array goes first. With three entries stored and two accounts left, the third entry's
    // keys would stay behind, and the optional keys written below only when present would keep
    // values the account no longer has.
    settings.remove(accountsC());
    settings.beginWriteArray(accountsC(), static_cast<int>(_accounts.size()));
    int index = 0;
    for (const auto &state : std::as_const(_accounts)) {
        settings.setArrayIndex(index++);
        const auto account = state->account();
        qCDebug(lcAccountManager) << "Saving account" << account->url();
        settings.setValue(urlC(), account->url().toString());
        settings.setValue(displayNameC(), account->davDisplayName());
        settings.setValue(uuidC(), account->uuid());
        if (account->hasCapabilities()) {
            settings.setValue(capabilitiesC(), account->capabilities().raw());
        }
        if (account->hasDefaultSyncRoot()) {
            settings.setValue(defaultSyncRootC(), account->defaultSyncRoot());
        }
        const auto certificates = account->approvedCerts();
        qCInfo(lcAccountManager) << "Saving " << certificates.count() << " unknown certs.";
        QByteArray pem;
        for (const auto &certificate : certificates) {
            pem += certificate.toPem() + '\n';
        }
        if (!pem.isEmpty()) {
            settings.setValue(caCertsC(), pem);
        }
        state->writeToSettings(settings);
    }
    settings.endArray();
    qCInfo(lcAccountManager) << "Saved all account settings";
}

AccountPtr AccountManager::createAccount(const QUuid &uuid)
{
    return Account::create(uuid);
}

AccountStatePtr AccountManager::addAccount(const AccountPtr &newAccount)
{
    return addAccountState(AccountState::fromNewAccount(newAccount));
}

// Takes over the state and is the common end of restoring and adding. A uuid that is already in
// the map gets the new state; listeners then hear accountAdded, but no accountRemoved for the
// earlier one.
AccountStatePtr AccountManager::addAccountState(std::unique_ptr<AccountState> accountState)
{
    connect(accountState->account().data(), &Account::wantsAccountSaved, this, &AccountManager::save);
    AccountStatePtr statePtr = accountState.release();
    const QUuid uuid = statePtr->account()->uuid();
    if (const auto replaced = _accounts.value(uuid)) {
        // Nobody finds the earlier state any more: it goes with the next turn of the event loop.
        qCWarning(lcAccountManager) << "Replacing the account state of" << uuid;
        replaced->deleteLater();
    }
    // Stored before the signals, so a listener that looks the account up finds it.
    _accounts.insert(uuid, statePtr);
    Q_EMIT accountAdded(statePtr);
    Q_EMIT accountsChanged();
    return statePtr;
}

void AccountManager::deleteAccount(AccountStatePtr account)
{
    const auto it = std::find(_accounts.begin(), _accounts.end(), account);
    if (account.isNull() || it == _accounts.end()) {
        return;
    }
    // Out of the map first: listeners no longer find the account in the lists, and the save at the
    // end writes the array without it.
    _accounts.erase(it);

    const auto acc = account->account();
    if (acc->hasDefaultSyncRoot()) {
        Utility::unmarkDirectoryAsSyncRoot(acc->defaultSyncRoot());
    }
    acc->credentials()->forgetSensitiveData();
    acc->credentialManager()->clear();

    Q_EMIT accountDeleted(account);
    Q_EMIT accountRemoved(account);
    Q_EMIT accountsChanged();
    // Deferred, so the state outlives the signals above and code that is still running in it.
    account->deleteLater();
    save();
}

QList<AccountStatePtr> AccountManager::accounts() const
{
    return _accounts.values();
}

QList<AccountState *> AccountManager::accountsRaw() const
{
    QList<AccountState *> out;
    out.reserve(_accounts.size());
    for (const auto &state : _accounts) {
        out.append(state.data());
    }
    return out;
}

AccountStatePtr AccountManager::account(const QUuid &uuid) const
{
    std::optional<AccountStatePtr> acc;
    if (const auto it = _accounts.constFind(uuid); it != _accounts.cend()) {
        acc = it.value();
    }
    if (!HV_ENSURE(acc.has_value())) {
        return {};
    }
    return *acc;
}

QStringList AccountManager::accountNames() const
{
    QStringList names;
    for (const auto &state : _accounts) {
        names.append(state->account()->displayNameWithHost());
    }
    // The map is ordered by uuid, which means nothing to a reader, so the names are sorted.
    std::sort(names.begin(), names.end());
    return names;
}

void AccountManager::shutdown()
{
    // The map is empty before the first signal, and the local copy keeps the states for the two
    // loops. Nothing is saved here: with the map empty, save would write an empty array.
    const auto accounts = std::exchange(_accounts, {});
    for (const auto &state : accounts) {
        Q_EMIT accountRemoved(state);
    }
    // A loop of its own, so that no state is destroyed before every accountRemoved has gone out.
    for (const auto &state : accounts) {
        delete state.data();
    }
}

}
