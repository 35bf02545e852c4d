#pragma once

#include "veltarosynclib.h"

#include "networkjobs/abstractnetworkjob.h"

#include <QtCore/QIODevice>
#include <QtCore/QMap>

#include <memory>

namespace HVX {

// One PUT with a body device and raw request headers.
class HVX_SYNC_EXPORT PUTFileJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    PUTFileJob(AccountPtr account, const QUrl &url, const QString &path, std::unique_ptr<QIODevice> device,
        const QMap<QByteArray, QByteArray> &headers, QObject *parent);
    ~PUTFileJob() override;

    void start() override;

    // The body while it is alive: the job's own device until it is sent, then the one the request holds.
    QIODevice *bodyDevice() const;

Q_SIGNALS:
    void uploadProgress(qint64 sent, qint64 total);

protected:
    void newReplyHook(QNetworkReply *reply) override;
    void finished() override;

private:
    std::unique_ptr<QIODevice> _device;
    QMap<QByteArray, QByteArray> _headers;
};

}
