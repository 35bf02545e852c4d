#include "vfs/hydrationjob/hydrationjob.h"

#include "common/asserts/asserts.h"
#include "common/journal/syncjournaldb.h"
#include "networkjobs/getfilejob/getfilejob.h"
#include "vfs/vfs.h"

#include <QtCore/QIODevice>
#include <QtNetwork/QNetworkReply>

namespace HVX {

HydrationJob::HydrationJob(Vfs *vfs, const QByteArray &fileId, std::unique_ptr<QIODevice> &&device, QObject *parent)
    : QObject(parent)
    , _vfs(vfs)
    , _fileId(fileId)
    , _device(std::move(device))
{
}

HydrationJob::~HydrationJob()
{
    // The GET job writes into the device: it goes first.
    delete _job.data();
}

void HydrationJob::start()
{
    const VfsSetupParams &params = _vfs->params();
    params.journal->getFileRecordsByFileId(_fileId, [this](const SyncJournalFileRecord &record) { _record = record; });
    if (!_record.isValid()) {
        Q_EMIT error(tr("Failed to find fileId: %1 in db").arg(QString::fromUtf8(_fileId)));
        Q_EMIT _vfs->needSync();
        return;
    }
    if (!HV_ENSURE(_device->open(QIODevice::WriteOnly))) {
        Q_EMIT error(_device->errorString());
        return;
    }
    _job = new GETFileJob(params.account, params.webDavUrl, _record.path(), _device.get(), {}, QString(), 0, this);
    _job->setExpectedContentLength(_record.size());
    _job->setPriority(QNetworkRequest::HighPriority);
    connect(_job, &AbstractNetworkJob::finishedSignal, this, &HydrationJob::slotGetFinished);
    _job->start();
}

void HydrationJob::abort()
{
    if (!_job) {
        return;
    }
    // A request still held back by the account's queue ends without a finished signal: report it here, so that
    // every started job ends with finished or error.
    const bool sent = _job->reply() != nullptr;
    _job->abort();
    if (!sent) {
        _job->disconnect(this);
        _job = nullptr;
        Q_EMIT error(tr("Aborted."));
    }
}

void HydrationJob::slotGetFinished()
{
    QString errorText;
    QNetworkReply *reply = _job->reply();
    const int httpStatus = _job->httpStatusCode();
    if ((reply && reply->error() != QNetworkReply::NoError) || (httpStatus != 200 && httpStatus != 204)) {
        errorText = reply ? reply->errorString() : tr("No reply");
    }
    if (_job->contentLength() == -1) {
        if (httpStatus == 404) {
            errorText = tr("File not found");
            Q_EMIT _vfs->needSync();
        } else if (_job->aborted()) {
            errorText = tr("Aborted.");
        }
    } else if (_job->contentLength() + _job->resumeStart() != _record.size()) {
        errorText = tr("Unexpected file size transferred. Expected %1 received %2")
                        .arg(QString::number(_record.size()), QString::number(_job->contentLength() + _job->resumeStart()));
        Q_EMIT _vfs->needSync();
    }
    if (errorText.isEmpty()) {
        Q_EMIT finished();
    } else {
        Q_EMIT error(errorText);
    }
}

}
