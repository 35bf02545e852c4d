#pragma once

#include "veltarosynclib.h"

#include "common/utility/pooltasks.h"
#include "propagator/upload/uploadhash.h"

#include <QtCore/QByteArray>
#include <QtCore/QIODevice>
#include <QtCore/QPointer>

#include <deque>
#include <memory>

namespace HVX {

class BandwidthManager;
class ListedFile;

// The body of an upload request: one byte range of a local file, read through the upload's one handle on it
// on the pool ahead of the network (never on the device's own thread, which is the thread of the windows),
// hashed as it is read, and held back while the bandwidth manager says so. The bodies of one upload share the
// handle and the hash: what is sent is of the file that was checked and checksummed, whatever takes its name,
// and the upload's last byte goes out only when the bytes read match the checksum the requests carry.
class HVX_SYNC_EXPORT UploadDevice : public QIODevice
{
    Q_OBJECT
public:
    UploadDevice(std::shared_ptr<const ListedFile> file, qint64 start, qint64 size, std::shared_ptr<UploadHash> hash,
        BandwidthManager *bandwidthManager);
    ~UploadDevice() override;

    // Rewindable, so that the network layer can send the body again.
    bool isSequential() const override { return false; }
    bool open(QIODevice::OpenMode mode) override;
    void close() override;
    qint64 size() const override { return _rangeSize; }
    bool seek(qint64 pos) override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    // The bandwidth manager's controls.
    void giveBandwidthQuota(qint64 bandwidthQuota);
    void setBandwidthLimited(bool limited);
    void setChoked(bool choked);

    // The file ended before the range that was asked for: it shrank since its size was taken, at the latest
    // when the device was opened or while it was read.
    bool fileEndedEarly() const { return _fileEndedEarly; }
    // The bytes read do not match the checksum: the file was written while it was sent. The upload's last
    // byte is not handed out.
    bool contentDiffers() const { return _verdict == UploadHash::Verdict::Differs; }
    // The upload's last byte went out with this body, once the bytes read matched the checksum, and nothing
    // of the body was handed out again since.
    bool sentAsHashed() const { return _sentAsHashed; }

    qint64 bytesRead() const { return _bytesRead; }
    // Read from the file and not handed out yet.
    qint64 readAhead() const { return _readTo - _bytesRead; }
    qint64 readWithProgress() const { return _readWithProgress; }
    bool isBandwidthLimited() const { return _bandwidthLimited; }
    bool isChoked() const { return _choked; }

public Q_SLOTS:
    void slotJobUploadProgress(qint64 sent, qint64 t);

Q_SIGNALS:
    // Queued: a read found the end of the file before the end of the range.
    void fileEndedEarlyWhileRead();
    // Queued: the bytes read do not match the checksum.
    void contentChangedWhileRead();

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    struct Block
    {
        QByteArray data;
        // The file ended within the block.
        bool ended = false;
        bool failed = false;
        QString error;
        UploadHash::Verdict verdict = UploadHash::Verdict::Pending;
    };

    void registerWithManager();
    void unregisterFromManager();
    void queueReadyRead();
    // Starts the pool's read of the next block while less than the window is buffered.
    void readMore();
    void takeBlock(quint64 generation, const Block &block);
    qint64 buffered() const;
    // Forgets what was read ahead, for a read from another position.
    void restartReading();
    // How much of the range may be handed out now: the upload's last byte only once the bytes match.
    qint64 releasable() const;
    qint64 endOfFile(const QString &why);

    // Let go when the device is closed.
    std::shared_ptr<const ListedFile> _file;
    std::shared_ptr<UploadHash> _hash;
    qint64 _startOffset;
    qint64 _rangeSize;
    qint64 _bytesRead = 0;
    // Read from the file into the blocks up to here, relative to the range's start.
    qint64 _readTo = 0;
    std::deque<QByteArray> _blocks;
    // Handed out of the first block.
    qsizetype _blockOffset = 0;
    bool _reading = false;
    bool _fileEnded = false;
    QString _readError;
    // Tells results of reads for an earlier position apart.
    quint64 _generation = 0;
    UploadHash::Verdict _verdict = UploadHash::Verdict::Pending;
    bool _sentAsHashed = false;
    PoolTasks _poolTasks;
    QPointer<BandwidthManager> _bandwidthManager;
    qint64 _bandwidthQuota = 0;
    qint64 _readWithProgress = 0;
    bool _bandwidthLimited = false;
    bool _choked = false;
    bool _fileEndedEarly = false;
    bool _registered = false;
};

}
