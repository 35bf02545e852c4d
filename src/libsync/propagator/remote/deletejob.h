#pragma once

#include "veltarosynclib.h"

#include "abstractnetworkjob/abstractnetworkjob.h"

namespace HVX {

// One WebDAV DELETE; callers read the reply after finishedSignal.
class HVX_SYNC_EXPORT DeleteJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    DeleteJob(AccountPtr account, const QUrl &url, const QString &path, QObject *parent);

    // The DELETE only removes the entry while it still has this entity tag, quoted as the server lists it
    // (the server answers 412 otherwise).
    void setIfMatch(const QByteArray &entityTag) { _ifMatch = entityTag; }

    void start() override;

protected:
    void finished() override;

private:
    QByteArray _ifMatch;
};

}
