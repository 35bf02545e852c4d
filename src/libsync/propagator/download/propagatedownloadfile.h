#pragma once

#include "veltarosynclib.h"

#include "common/checksums/checksumalgorithms.h"
#include "common/journal/conflictrecord.h"
#include "filesystem/filechangedinfo.h"
#include "propagator/download/downloaddevice.h"
#include "propagator/propagateitemjob.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

namespace HVX {

class GETFileJob;
class RecordedFolderRemoval;

// Brings the server's version of one file onto the local disk through a hidden temporary file, or creates
// or frees a placeholder; resumes interrupted downloads and never overwrites a local change.
class HVX_SYNC_EXPORT PropagateDownloadFile : public PropagateItemJob
{
    Q_OBJECT
public:
    PropagateDownloadFile(HalvioPropagator *propagator, const SyncFileItemPtr &item);
    ~PropagateDownloadFile() override;

    bool isLikelyFinishedQuickly() const override;
    qint64 committedDiskSpace() const override;

    void setDeleteExistingFolder(bool enabled) { _deleteExisting = enabled; }

public Q_SLOTS:
    void start() override;
    void abort(HVX::PropagatorJob::AbortType abortType) override;

private Q_SLOTS:
    void startDownload();
    void startFullDownload();
    void slotGetFinished();
    void transmissionChecksumValidated(HVX::CheckSums::Algorithm checksumType, const QByteArray &checksum);
    void contentChecksumComputed(HVX::CheckSums::Algorithm checksumType, const QByteArray &checksum);
    void downloadFinished();
    void moveIntoPlace();
    void replaceTarget(bool isConflict, bool previousFileExists);
    void updateMetadata(bool isConflict);
    void slotDownloadProgress(qint64 received, qint64 total);
    void slotChecksumFail(const QString &errorMessage);

private:
    // After the folder in the way: a placeholder, the conflict shortcut or the download.
    void startInPlace();
    // Whether the local file of a conflict holds the server's content, as read on the pool while it was seen so.
    void conflictContentChecked(bool matches, const FileSystem::FileChangedInfo &seen);
    // Removes the folder in the file's place while all in it is as synced, else moves it aside as a conflict;
    // then() goes on unless the job failed.
    void deleteExistingFolder(std::function<void()> then);
    void failWithLocalNameClash(const QString &clash);
    // Fails the item when the local file differs from what discovery saw of it.
    bool failIfChangedSinceDiscovery(const QString &fn);
    // The temporary file, on the disk or still held by the device (a small file, written where it is made durable).
    bool temporaryFileExists() const;
    qint64 temporaryFileSize() const;
    void removeTemporaryFile();
    std::unique_ptr<QIODevice> temporaryFileContent() const;
    // The algorithm of the checksum that the server will most likely send with the file.
    CheckSums::Algorithm expectedChecksumType() const;

    QString _expectedEtagForResume;
    qint64 _resumeStart = 0;
    qint64 _downloadedBytes = 0;
    QPointer<GETFileJob> _job;
    // The temporary file by its name; the GET writes it through _device.
    QFile _tmpFile;
    DownloadDevice _device;
    bool _deleteExisting = false;
    ConflictRecord _conflictRecord;
    QElapsedTimer _stopwatch;
    // The journal write of the download record, committed before the temporary file is created.
    quint64 _startRecord = 0;
    std::unique_ptr<RecordedFolderRemoval> _folderRemoval;
    // The conflict shortcut's read on the pool, during which the job counts as active.
    bool _waitingForRead = false;
};

}
