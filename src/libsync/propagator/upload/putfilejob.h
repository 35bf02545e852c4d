#pragma once

#include "veltarosynclib.h"

#include "abstractnetworkjob/abstractnetworkjob.h"

#include <QtCore/QIODevice>
#include <QtCore/QMap>
#include <QtCore/QPointer>

#include <memory>

namespace HVX {

// One PUT with a body device and raw request headers.
class HVX_SYNC_EXPORT PUTFileJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    PUTFileJob(AccountPtr account, const QUrl &url, const QString &path, std::unique_ptr<QIODevice> device,
        const QMap<QByteArray, QByteArray> &headers, QObject *parent);

    void start() override;

    // The body device while it is alive (the request may hold it longer than the job).
    QIODevice *bodyDevice() const;

Q_SIGNALS:
    void uploadProgress(qint64 sent, qint64 total);

protected:
    void newReplyHook(QNetworkReply *reply) override;
    void finished() override;

private:
    // Owned as a child until the request takes it.
    QPointer<QIODevice> _device;
    QMap<QByteArray, QByteArray> _headers;
};

}
