#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>

class QNetworkReply;

namespace HVX {

class AccessManager;
class Account;

// How the requests of one account are authorised. The account owns exactly one such object at a time.
class HVX_SYNC_EXPORT AbstractCredentials : public QObject
{
    Q_OBJECT
public:
    AbstractCredentials();

    // Called once by the account before createAM; a second call ends the process.
    virtual void setAccount(Account *account);
    // A new access manager that authorises every request of the account; the caller owns it.
    virtual AccessManager *createAM() const = 0;
    virtual bool ready() const = 0;
    // Starts obtaining the secrets; every attempt ends with fetched.
    virtual void fetchFromKeychain() = 0;
    virtual void restartOauth() = 0;
    // Inspects a finished reply for an authorisation failure.
    virtual void checkCredentials(QNetworkReply *reply);
    virtual void persist() = 0;
    virtual void invalidateToken() = 0;
    virtual void forgetSensitiveData() = 0;

    bool wasFetched() const { return _wasFetched; }
    // The account these credentials belong to; null before setAccount.
    Account *account() const { return _account; }

Q_SIGNALS:
    void fetched();
    void authenticationStarted();
    void authenticationFailed();
    void requestLogout();

protected:
    Account *_account = nullptr;
    bool _wasFetched = false;
};

}
