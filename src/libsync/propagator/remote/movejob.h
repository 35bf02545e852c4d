#pragma once

#include "veltarosynclib.h"

#include "abstractnetworkjob/abstractnetworkjob.h"

#include <QtCore/QMap>

namespace HVX {

// One WebDAV MOVE to an absolute destination path on the same server.
class HVX_SYNC_EXPORT MoveJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    MoveJob(AccountPtr account, const QUrl &url, const QString &path, const QString &destination,
        const QMap<QByteArray, QByteArray> &extraHeaders, QObject *parent);

    void start() override;

    // The "Destination" header of a decoded absolute path: percent-encoded, slashes kept.
    static QByteArray destinationHeader(const QString &destination);

protected:
    void finished() override;

private:
    QString _destination;
    QMap<QByteArray, QByteArray> _extraHeaders;
};

}
