#pragma once

#include "veltarosynclib.h"

#include "common/checksums/checksumalgorithms.h"

#include <QtCore/QFile>
#include <QtCore/QIODevice>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace HVX {

class ChecksumCalculator;

// The temporary file of a download as the GET writes it: the body is hashed as it arrives and written in
// large blocks. Once a file outgrows one block, a worker thread hashes and writes while the main thread goes
// on reading the network, and starts the disk's write-back as it goes, so that making the file durable at the
// end has little left to do. A new file is created only when its first block is written: a small one stays
// in memory when the device is closed, to be written whole where it is made durable (DiskSyncQueue).
class HVX_SYNC_EXPORT DownloadDevice : public QIODevice
{
    Q_OBJECT
public:
    static constexpr qint64 blockSize = 1024 * 1024;
    // What arrived is written to the file this long after at the latest, also while the transfer stalls.
    static constexpr std::chrono::milliseconds writeAtLatestAfter{200};

    explicit DownloadDevice(QObject *parent = nullptr);
    ~DownloadDevice() override;

    void setFileName(const QString &fileName)
    {
        _fileName = fileName;
        _madeHere = false;
    }
    QString fileName() const { return _fileName; }
    // The checksum to compute from the data; takes effect when the device is opened.
    void setChecksumType(CheckSums::Algorithm type) { _checksumType = type; }
    // Called on this thread right before the file is created or opened on the disk, and right after.
    void setCreationHooks(std::function<void()> before, std::function<void()> after)
    {
        _beforeCreation = std::move(before);
        _afterCreation = std::move(after);
    }

    // Write-only. Append opens the file at once and keeps what it holds (which then is not in the checksum);
    // WriteOnly creates it, a new file, with the first block. Either reaches it in its folder as opened from the
    // sync root, never through a link.
    bool open(QIODevice::OpenMode mode) override;
    // Writes what is buffered and waits until all of it is in the file; a new file that never filled a block
    // is not created but held (heldData).
    void close() override;
    // Closes without writing what is buffered, and drops held data; a file not yet created is not created.
    void abandon();

    // After close: the whole content of a new file that is not on the disk yet.
    bool holdsData() const { return _held.has_value(); }
    const QByteArray &heldData() const { return *_held; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return _size; }

    // Once closed: the checksum of the whole file when all of it went through this device and every write
    // succeeded, else empty.
    CheckSums::Algorithm checksumType() const { return _checksumType; }
    QByteArray checksum() const { return _checksum; }
    // The error of a failed write, also of one that the worker met or that closing made; empty when none.
    QString writeError() const { return _writeError; }
    // The file could not be made because its folder is no longer the one listed (a link put in its place).
    bool notAsListed() const { return _notAsListed; }

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    class Writer;

    bool createFile();
    bool writeBuffered();
    bool handOver(const QByteArray &block);
    void finish();
    void fail(const QString &error);

    QString _fileName;
    QFile _file;
    bool _append = false;
    bool _notAsListed = false;
    // The file of the name was opened by this device before: it is the download's own to empty.
    bool _madeHere = false;
    std::function<void()> _beforeCreation;
    std::function<void()> _afterCreation;
    CheckSums::Algorithm _checksumType = CheckSums::Algorithm::NONE;
    // Null when the checksum cannot cover the whole file.
    std::unique_ptr<ChecksumCalculator> _calculator;
    QByteArray _block;
    std::optional<QByteArray> _held;
    QTimer _writeTimer;
    qint64 _size = 0;
    std::unique_ptr<Writer> _writer;
    QByteArray _checksum;
    QString _writeError;
};

}
