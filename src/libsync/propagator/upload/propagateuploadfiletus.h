#pragma once

#include "veltarosynclib.h"

#include "propagator/upload/propagateuploadfilecommon.h"

#include <QtCore/QUrl>

#include <memory>

namespace HVX {

class SimpleNetworkJob;
class UploadDevice;

// Uploads one file with TUS 1.0.0: a creation request with the first chunk, PATCH chunks, a HEAD to learn the
// server's offset, and resume data in the journal so that a later run continues an interrupted upload.
class HVX_SYNC_EXPORT PropagateUploadFileTUS : public PropagateUploadFileCommon
{
    Q_OBJECT
public:
    PropagateUploadFileTUS(HalvioPropagator *propagator, const SyncFileItemPtr &item);
    ~PropagateUploadFileTUS() override;

    void doStartUpload() override;
    // A new upload: forgets the URL and offset of the last one.
    void sendAgain() override;

public Q_SLOTS:
    void abort(HVX::PropagatorJob::AbortType abortType) override;

private Q_SLOTS:
    void slotChunkFinished();

private:
    enum class RequestKind { Creation, Chunk, ResumeQuery, RecoveryQuery };

    quint64 chunkSize() const;
    void startNextChunk();
    std::unique_ptr<UploadDevice> prepareDevice(quint64 chunkSize);
    void sendOffsetQuery(RequestKind kind);
    // Forgets an upload URL the server no longer knows and starts over.
    void restartUpload();
    void failUpload(const QString &error);
    void finalize(const QString &etag, const QByteArray &fileId);
    // The rest of a successful reply's evaluation, once the local file passed its check.
    void continueAfterReply(RequestKind kind, const QString &etag, const QByteArray &permissions, const QByteArray &fileId);

    quint64 _currentOffset = 0;
    QUrl _location;
    // What the request in flight is and what it sent, to judge the offset the server answers with.
    RequestKind _requestKind = RequestKind::Creation;
    quint64 _requestStart = 0;
    quint64 _requestSize = 0;
    // The offset at the last recovery: a second recovery without progress would loop.
    Optional<quint64> _recoveryOffset;
};

}
