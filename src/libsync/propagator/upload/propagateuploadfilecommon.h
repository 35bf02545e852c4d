#pragma once

#include "veltarosynclib.h"

#include "common/checksums/checksumalgorithms.h"
#include "propagator/propagateitemjob.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

class QNetworkReply;

#include <functional>
#include <unordered_set>

namespace HVX {

class AbstractNetworkJob;
class RemoteEntryRemoval;
class UploadDevice;

// What every file upload shares: the checks and checksums before the transfer, the common request headers,
// the classification of failed requests and the journal work after success. The transfer is the subclass's.
class HVX_SYNC_EXPORT PropagateUploadFileCommon : public PropagateItemJob
{
    Q_OBJECT
public:
    PropagateUploadFileCommon(HalvioPropagator *propagator, const SyncFileItemPtr &item);

    void setDeleteExisting(bool enabled) { _deleteExisting = enabled; }

    bool isLikelyFinishedQuickly() const override;
    void done(SyncFileItem::Status status, const QString &errorString = QString()) override;
    void start() override;

    // The transfer; the transmission checksum is known and the item's size and modtime are fresh.
    virtual void doStartUpload() = 0;
    // The transfer once more from its start, after the server refused only the modification time.
    virtual void sendAgain() = 0;

    QMap<QByteArray, QByteArray> headers();

    // Raises the time-out of a request with a large body: three minutes per 10^9 bytes, below 30 minutes.
    static void adjustLastJobTimeout(AbstractNetworkJob *job, qint64 fileSize);

protected:
    void finalize();
    void commonErrorHandling(AbstractNetworkJob *job);
    void abortWithError(SyncFileItem::Status status, const QString &error);
    void abortNetworkJobs(PropagatorJob::AbortType abortType, const std::function<bool(AbstractNetworkJob *)> &mayAbortJob);
    void addChildJob(AbstractNetworkJob *job);

    // The server holds a complete upload, but the local file changed while it was sent. Ends the item for
    // another run without a journal record of the old content; keeps what was sent as resume data so that
    // the next run recognises the server's version as this client's own upload.
    void doneChangedDuringUpload(const QUrl &uploadUrl);

    // Whether the local file differs from what the item recorded before the transfer.
    bool localFileChangedSinceStart() const;
    // The local checks after a reply; true when they ended the item. A file removed or changed after the
    // server confirmed every byte asks for another run.
    bool endedByLocalChange(bool serverHasAll, const QUrl &uploadUrl);
    // The normalized entity tag of a reply: "HV-ETag", else "ETag".
    static QString replyEtag(QNetworkReply *reply);
    // Takes the file id the server reported, when it did.
    void takeFileId(const QByteArray &fileId);

    // Ends the item when the local file is locked for reading; true when it was.
    bool abortIfLocked(const QString &path, const char *context);

    // The body of the request that is sent now. A file that ends before the body's announced size shrank
    // while it was sent: the upload ends at once, for another run. False when that already happened.
    bool sendsBody(UploadDevice *body);
    // Whether the file of the body ended early; the item is then ended.
    bool endedByShrunkFile();

    // The modification time that the upload sends: the file's own, unless the server refused it. The journal
    // keeps the file's own, as discovery compares it with the disk; the server's side is the reply's ETag.
    qint64 _sentModtime = 0;
    // When the upload began to read the file, on the change times' clock.
    qint64 _readAt = 0;
    bool _finished = false;
    bool _deleteExisting = false;
    bool _aborting = false;
    QByteArray _transmissionChecksumHeader;
    bool _quotaUpdated = false;
    std::unordered_set<AbstractNetworkJob *> _childJobs;
    QPointer<UploadDevice> _body;
    // The removal of the folder that the file replaces, while it runs.
    QPointer<RemoteEntryRemoval> _replaced;

private Q_SLOTS:
    void slotComputeContentChecksum();
    void slotComputeTransmissionChecksum(HVX::CheckSums::Algorithm contentChecksumType, const QByteArray &contentChecksum);
    void slotStartUpload(HVX::CheckSums::Algorithm transmissionChecksumType, const QByteArray &transmissionChecksum);

private:
    // Whether the transfer is conditional on the ETag that discovery saw.
    bool conditionApplies() const;
    // That ETag as the server listed it, when a strict server can match it; else empty.
    QByteArray listedCondition() const;
    void checkServerEntry();
    // The server's entry is not the one discovery saw (a refused condition, another ETag in the check listing):
    // the upload stops, and the next run decides from a fresh listing.
    void endChangedOnServer(const QString &why = QString());
    // After a refusal that something else stands in the way (405, 409): a listing tells whether that came
    // since discovery, which ends the item for the next run; otherwise it ends with status and error.
    void checkWhatStandsInTheWay(SyncFileItem::Status status, const QString &error);

    // The entry was listed just before the transfer with the ETag that discovery saw.
    bool _conditionListed = false;
    QPointer<AbstractNetworkJob> _inTheWayCheck;
    QString parentFolder() const;
    // A checksum the item carries may belong to content the server or the journal held before (after a
    // conflict the item takes the server's checksum); only a checksum of the current file (of the size given)
    // may be reused.
    bool checksumDescribesOtherContent(qint64 size) const;
    // Ends the item whose file is no longer there.
    void endByRemovedFile();
    // A refusal that names the modification time, such as from a server that takes no time before 1970: the
    // time becomes the nearest one of 1970 to 2038, which every server takes. False when it was one already.
    bool takesNearestModtime(const QString &errorString, const QByteArray &replyBody);
    using ChecksumSlot = void (PropagateUploadFileCommon::*)(CheckSums::Algorithm, const QByteArray &);
    void startChecksum(CheckSums::Algorithm type, const QString &path, ChecksumSlot slot);
};

}
