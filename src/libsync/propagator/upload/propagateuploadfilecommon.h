#pragma once

#include "veltarosynclib.h"

#include "common/checksums/checksumalgorithms.h"
#include "common/utility/pooltasks.h"
#include "filesystem/listedfile.h"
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
class UploadHash;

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

    // The check after a reply: whether the local file is still the one that was read. Calls next when it is;
    // otherwise the item ends for another run. Metadata only, unless size and time are as read and the change
    // time is not: then the content tells, read from the upload's handle on the pool, and next comes later.
    void checkLocalFileAfterReply(bool serverHasAll, const QUrl &uploadUrl, std::function<void()> next);
    // The normalized entity tag of a reply: "HV-ETag", else "ETag".
    static QString replyEtag(QNetworkReply *reply);
    // Takes the file id the server reported, when it did.
    void takeFileId(const QByteArray &fileId);

    // Blocking work for the pool; then comes on this job's thread, unless the job ended or is aborted meanwhile.
    template <typename Work, typename Then>
    void runOnPool(Work work, Then then)
    {
        _poolTasks.run(this, std::move(work), [this, then = std::move(then)](auto &&...result) {
            if (!awaitsPool()) {
                return;
            }
            then(std::forward<decltype(result)>(result)...);
        });
    }

    // The body of the request that is sent now. A file that ends before the body's announced size shrank
    // while it was sent: the upload ends at once, for another run. False when that already happened.
    bool sendsBody(UploadDevice *body);
    // Whether the file of the body ended early; the item is then ended.
    bool endedByShrunkFile();
    // Whether the bytes of the body did not match the checksum; the item is then ended for the next run.
    bool endedByChangedContent();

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
    // The upload's one handle on its local file: the checksums and every body are read from it.
    std::shared_ptr<const ListedFile> _file;
    // The checksum of the bodies' bytes as they are read, across all of them.
    std::shared_ptr<UploadHash> _hash;
    PoolTasks _poolTasks;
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
    // Whether a result of the pool is still for this job: it did not end, and the run is not being aborted.
    bool awaitsPool() const;
    // Takes the handle that the open on the pool gave, or ends the item as the open's failure says.
    void takeFile(const std::shared_ptr<const ListedFile> &file, const ListedFile::Error &error, qint64 readAt);
    // Whether nothing is at the file's path (links not followed).
    bool nothingAtPath() const;
    // Ends the item for a change here while requests may run: nothing failed, the next run sees the change.
    void abortChangedHere(const QString &error);
    // A refusal that names the modification time, such as from a server that takes no time before 1970: the
    // time becomes the nearest one of 1970 to 2038, which every server takes. False when it was one already.
    bool takesNearestModtime(const QString &errorString, const QByteArray &replyBody);
    using ChecksumSlot = void (PropagateUploadFileCommon::*)(CheckSums::Algorithm, const QByteArray &);
    // Computes the checksum of the handle's content on the pool.
    void startChecksum(CheckSums::Algorithm type, ChecksumSlot slot);
};

}
