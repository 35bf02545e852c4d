/*
 * Declares the job for one MKCOL request: start() sends it with the extra headers, and finished()
 * emits exactly one of the two signals, passing the reply along on failure.
 */
#pragma once

#include "abstractnetworkjob/abstractnetworkjob.h"

#include <QtCore/QMap>

namespace HVX {

// Creates a remote collection.
class HVX_SYNC_EXPORT MkColJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    MkColJob(AccountPtr account, const QUrl &url, const QString &path, const QMap<QByteArray, QByteArray> &extraHeaders,
        QObject *parent = nullptr);

    void start() override;

Q_SIGNALS:
    void finishedWithError(QNetworkReply *reply);
    void finishedWithoutError();

protected:
    void finished() override;

private:
    QMap<QByteArray, QByteArray> _extraHeaders;
};

}
