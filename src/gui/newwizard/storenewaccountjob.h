#pragma once

#include "veltaroguilib.h"

#include "newwizard/oauthlogindata.h"

#include "account/account.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

namespace HVX::Wizard {

// Stores the login of a new account in the credential store and waits for the store's answer: an account whose
// secrets were not written would be signed out at the next start. Then it creates the default sync root.
// Reports once, always after start has returned.
class HVX_GUI_EXPORT StoreNewAccountJob : public QObject
{
    Q_OBJECT
public:
    StoreNewAccountJob(const AccountPtr &account, const OAuthLoginData &loginData, QObject *parent);

    void start();
    // The wizard is gone: the job reports nothing, outlives its parent until the store has answered and then
    // removes every secret it wrote. Nothing happens once it has reported.
    void abort();

    bool success() const { return _success; }
    // Null unless the job succeeded.
    AccountPtr account() const { return _success ? _account : AccountPtr(); }
    QString errorMessage() const { return _errorMessage; }

    // The default sync root made safe to create: cleaned, absolute, with no ".." or control characters, and not
    // a file. Empty, with the reason in error, when the path cannot be used.
    static QString safeSyncRoot(const QString &path, QString *error);

Q_SIGNALS:
    void finished();

private:
    void storeFinished();
    void setUpSyncRoot();
    void fail(const QString &errorMessage);

    AccountPtr _account;
    OAuthLoginData _loginData;
    QStringList _writeErrors;
    bool _success = false;
    bool _reported = false;
    bool _aborted = false;
    QString _errorMessage;
};

}
