#pragma once

#include "veltaroguilib.h"

#include "accountstate/accountstate.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace HVX {

// The registry of the program's accounts: owns one account state per account, keeps them in the "Accounts"
// array of the configuration file and tells the GUI about added and removed accounts.
class HVX_GUI_EXPORT AccountManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<HVX::AccountState *> accounts READ accountsRaw NOTIFY accountsChanged)
    QML_ELEMENT
    QML_SINGLETON
public:
    // Created on first use; lives until the process ends.
    static AccountManager *instance();
    // The QML singleton: the same instance, never owned by an engine.
    static AccountManager *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Reads the "Accounts" array; false only when the configuration file can't be read.
    bool restore();
    void save();

    static AccountPtr createAccount(const QUuid &uuid);
    AccountStatePtr addAccount(const AccountPtr &newAccount);
    // Removes the account, its sync-root marks and its secrets; the state goes on the next turn of the event loop.
    void deleteAccount(AccountStatePtr account);

    QList<AccountStatePtr> accounts() const;
    // Null, after a logged failure, for an unknown uuid.
    AccountStatePtr account(const QUuid &uuid) const;
    QStringList accountNames() const;

    // Empties the registry and destroys the account states.
    void shutdown();

Q_SIGNALS:
    void accountAdded(HVX::AccountStatePtr account);
    void accountRemoved(HVX::AccountStatePtr account);
    // Only for an account that deleteAccount removes for good, just before accountRemoved; not at shutdown.
    void accountDeleted(HVX::AccountStatePtr account);
    void accountsChanged();

private:
    AccountManager() = default;

    AccountStatePtr addAccountState(std::unique_ptr<AccountState> accountState);
    QList<AccountState *> accountsRaw() const;

    QMap<QUuid, AccountStatePtr> _accounts;
};

}
