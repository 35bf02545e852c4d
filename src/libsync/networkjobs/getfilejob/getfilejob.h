#pragma once

#include "veltarosynclib.h"

#include "abstractnetworkjob/abstractnetworkjob.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>

class QIODevice;

namespace HVX {

class BandwidthManager;

// Fetches one file with a GET and streams the body into a device the caller owns. Resumes at an offset,
// refuses a reply whose entity tag, length or range does not match, and reads only what the bandwidth
// manager allows.
class HVX_SYNC_EXPORT GETFileJob : public AbstractNetworkJob
{
    Q_OBJECT
public:
    GETFileJob(AccountPtr account, const QUrl &baseUrl, const QString &path, QIODevice *device,
        const QMap<QByteArray, QByteArray> &headers, const QString &expectedEtagForResume, qint64 resumeStart,
        QObject *parent = nullptr);
    ~GETFileJob() override;

    void start() override;

    qint64 contentLength() const { return _contentLength; }
    qint64 expectedContentLength() const { return _expectedContentLength; }
    void setExpectedContentLength(qint64 size) { _expectedContentLength = size; }
    // 0 after the server sent the whole file instead of the range.
    qint64 resumeStart() const { return _resumeStart; }
    QString &etag() { return _etag; }
    qint64 lastModified() const { return _lastModified; }

    // The reply was refused for describing another version of the file than the one asked for: another ETag
    // than the one to resume, or another length than expected that all its headers agree on. The server's
    // file changed since it was listed.
    bool otherVersion() const { return _otherVersion; }

    SyncFileItem::Status errorStatus() const { return _errorStatus; }
    void setErrorStatus(const SyncFileItem::Status &status) { _errorStatus = status; }
    QString errorString() const;
    void setErrorString(const QString &message) { _errorString = message; }

    qint64 currentDownloadPosition() const;

    // Takes effect only before start.
    void setBandwidthManager(const QPointer<BandwidthManager> &manager) { _bandwidthManager = manager; }
    void setBandwidthLimited(bool limited);
    void setChoked(bool choked);
    void giveBandwidthQuota(qint64 quota);

Q_SIGNALS:
    void downloadProgress(qint64 received, qint64 total);

protected:
    void newReplyHook(QNetworkReply *reply) override;
    void finished() override;

private Q_SLOTS:
    void slotReadyRead();
    void slotMetaDataChanged();

private:
    // Refuses the reply: the job's own error, and nothing reaches the device.
    void refuse(const QString &message);
    void slotNetworkError();
    void setReadBufferSize(QNetworkReply *reply, qint64 size) const;

    QIODevice *_device;
    QMap<QByteArray, QByteArray> _requestHeaders;
    QString _expectedEtag;
    qint64 _expectedContentLength = -1;
    qint64 _contentLength = -1;
    qint64 _resumeStart;
    QString _etag;
    qint64 _lastModified = 0;
    QString _errorString;
    SyncFileItem::Status _errorStatus = SyncFileItem::NoStatus;
    bool _bandwidthLimited = false;
    bool _choked = false;
    qint64 _bandwidthQuota = 0;
    bool _bodyAccepted = false;
    bool _otherVersion = false;
    QPointer<BandwidthManager> _bandwidthManager;
};

}
