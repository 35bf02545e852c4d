#pragma once

#include "abstractcorejob/abstractcorejobfactory.h"

#include <QtCore/QSharedPointer>

namespace HVX {

class Account;
using AccountPtr = QSharedPointer<Account>;

// Probes a server through its "status.php"; the job's result is a CheckServerJobResult.
class HVX_SYNC_EXPORT CheckServerJobFactory : public AbstractCoreJobFactory
{
public:
    explicit CheckServerJobFactory(QNetworkAccessManager *nam);

    // A factory on a fresh access manager of the account's credentials, owned by parent.
    static CheckServerJobFactory createFromAccount(const AccountPtr &account, bool clearCookies, QObject *parent);

    CoreJob *startJob(const QUrl &url, QObject *parent) override;

private:
    int _maxRedirectsAllowed = 5;
};

}
