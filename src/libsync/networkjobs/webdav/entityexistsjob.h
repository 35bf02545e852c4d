#pragma once

#include "abstractnetworkjob/abstractnetworkjob.h"

namespace HVX {

// A HEAD request; the listener reads from the reply whether the entity exists.
class HVX_SYNC_EXPORT EntityExistsJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    EntityExistsJob(AccountPtr account, const QUrl &rootUrl, const QString &path, QObject *parent = nullptr);

    void start() override;

Q_SIGNALS:
    void exists(QNetworkReply *reply);

protected:
    void finished() override;
};

}
