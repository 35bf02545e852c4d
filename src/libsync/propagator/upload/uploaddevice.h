#pragma once

#include "veltarosynclib.h"

#include <QtCore/QIODevice>
#include <QtCore/QPointer>

#include <memory>

namespace HVX {

class BandwidthManager;
class ListedFile;

// The body of an upload request: one byte range of a local file, read through the upload's one handle on it
// as the request goes out, and held back while the bandwidth manager says so. The bodies of one upload
// share the handle: what is sent is of the file that was checked and checksummed, whatever takes its name.
class HVX_SYNC_EXPORT UploadDevice : public QIODevice
{
    Q_OBJECT
public:
    UploadDevice(std::shared_ptr<const ListedFile> file, qint64 start, qint64 size, BandwidthManager *bandwidthManager);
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

    qint64 bytesRead() const { return _bytesRead; }
    qint64 readWithProgress() const { return _readWithProgress; }
    bool isBandwidthLimited() const { return _bandwidthLimited; }
    bool isChoked() const { return _choked; }

public Q_SLOTS:
    void slotJobUploadProgress(qint64 sent, qint64 t);

Q_SIGNALS:
    // Queued: a read found the end of the file before the end of the range.
    void fileEndedEarlyWhileRead();

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    void registerWithManager();
    void unregisterFromManager();
    void queueReadyRead();
    void readAhead();

    // Let go when the device is closed.
    std::shared_ptr<const ListedFile> _file;
    qint64 _startOffset;
    qint64 _rangeSize;
    qint64 _bytesRead = 0;
    // The range is asked to be read ahead up to here, relative to its start.
    qint64 _readAheadTo = 0;
    QPointer<BandwidthManager> _bandwidthManager;
    qint64 _bandwidthQuota = 0;
    qint64 _readWithProgress = 0;
    bool _bandwidthLimited = false;
    bool _choked = false;
    bool _fileEndedEarly = false;
    bool _registered = false;
};

}
