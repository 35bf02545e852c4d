#pragma once

#include "common/checksums/checksumalgorithms.h"
#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QFutureWatcher>
#include <QtCore/QIODevice>
#include <QtCore/QObject>

#include <atomic>
#include <memory>

namespace HVX {

class ListedFile;

// Computes the checksum of a file or device on the global thread pool and reports it with done() on the
// calculator's own thread.
class HVX_SYNC_EXPORT ComputeChecksum : public QObject
{
    Q_OBJECT

public:
    explicit ComputeChecksum(QObject *parent = nullptr);
    ~ComputeChecksum() override;

    void setChecksumType(CheckSums::Algorithm type);
    CheckSums::Algorithm checksumType() const;

    void start(const QString &filePath);
    // The device must not be open and must have no parent: the task owns it and deletes it on the pool thread.
    void start(std::unique_ptr<QIODevice> device);
    // The file's content from its start, through its handle.
    void start(std::shared_ptr<const ListedFile> file);

    // Reads the open device from its current position. Empty when the checksum cannot be computed.
    static QByteArray computeNow(QIODevice *device, CheckSums::Algorithm algorithm);
    // Reads the file from its start through its handle: its first length bytes, or all of it for a length
    // below 0. Empty when the checksum cannot be computed, the file ends before the length, or the flag given
    // was raised meanwhile.
    static QByteArray computeNow(
        const ListedFile &file, CheckSums::Algorithm algorithm, const std::atomic<bool> *cancelled = nullptr, qint64 length = -1);
    // Empty when the path names no regular file (a link is not followed) or it cannot be read.
    static QByteArray computeNowOnFile(const QString &filePath, CheckSums::Algorithm algorithm);

Q_SIGNALS:
    // PARSE_ERROR with an empty checksum when the checksum could not be computed.
    void done(CheckSums::Algorithm checksumType, const QByteArray &checksum);

private Q_SLOTS:
    void slotCalculationDone();

private:
    void startTask(const QFuture<QByteArray> &task);

    CheckSums::Algorithm _checksumType = CheckSums::Algorithm::NONE;
    QFutureWatcher<QByteArray> _watcher;
};

}
