#include "propagator/upload/uploaddevice.h"

#include "filesystem/listedfile.h"
#include "platform/files.h"
#include "propagator/bandwidth/bandwidthmanager.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>

#include <algorithm>

Q_LOGGING_CATEGORY(lcUploadDevice, "sync.uploaddevice", QtInfoMsg)

namespace {
constexpr qint64 readAheadWindow = 16 * 1024 * 1024;
}

namespace HVX {

UploadDevice::UploadDevice(std::shared_ptr<const ListedFile> file, qint64 start, qint64 size, BandwidthManager *bandwidthManager)
    : _file(std::move(file))
    , _startOffset(start)
    , _rangeSize(size)
    , _bandwidthManager(bandwidthManager)
{
    registerWithManager();
}

UploadDevice::~UploadDevice()
{
    unregisterFromManager();
}

void UploadDevice::registerWithManager()
{
    if (_bandwidthManager && !_registered) {
        _registered = true;
        _bandwidthManager->registerUploadDevice(this);
    }
}

void UploadDevice::unregisterFromManager()
{
    if (_bandwidthManager && _registered) {
        _registered = false;
        _bandwidthManager->unregisterUploadDevice(this);
    }
}

bool UploadDevice::open(QIODevice::OpenMode mode)
{
    if (mode & QIODevice::WriteOnly) {
        return false;
    }
    const auto now = _file ? _file->now() : std::nullopt;
    if (!now || _startOffset < 0) {
        setErrorString(tr("The file to upload cannot be read"));
        return false;
    }
    // Of the file as it is now: it may have been written since it was opened.
    const qint64 fileSize = now->size;
    _fileEndedEarly = fileSize - _startOffset < _rangeSize;
    _rangeSize = std::max<qint64>(0, std::min(fileSize - _startOffset, _rangeSize));
    _bytesRead = 0;
    _readAheadTo = 0;
    PlatformLayer::Files::adviseSequentialRead(_file->handle());
    readAhead();
    return QIODevice::open(mode);
}

void UploadDevice::readAhead()
{
    // The disk reads the next part of the range while the network sends this one.
    if (_readAheadTo - _bytesRead > readAheadWindow / 2 || _readAheadTo >= _rangeSize) {
        return;
    }
    const qint64 from = std::max(_readAheadTo, _bytesRead);
    _readAheadTo = std::min(_rangeSize, _bytesRead + readAheadWindow);
    // A length of 0 would mean the rest of the file.
    if (_readAheadTo > from) {
        PlatformLayer::Files::readAhead(_file->handle(), _startOffset + from, _readAheadTo - from);
    }
}

void UploadDevice::close()
{
    // The handle stays open while another body or the upload itself holds it.
    _file.reset();
    QIODevice::close();
}

bool UploadDevice::seek(qint64 pos)
{
    if (!QIODevice::seek(pos) || pos < 0 || pos > _rangeSize) {
        return false;
    }
    _bytesRead = pos;
    // The network layer rewinds to send the body again: the manager shares its quota with it again, or the
    // limited device would wait for a quota that never comes.
    if (pos < _rangeSize) {
        registerWithManager();
    }
    return true;
}

bool UploadDevice::atEnd() const
{
    return _bytesRead >= _rangeSize;
}

qint64 UploadDevice::bytesAvailable() const
{
    return _rangeSize - _bytesRead + QIODevice::bytesAvailable();
}

qint64 UploadDevice::readData(char *data, qint64 maxlen)
{
    const qint64 remaining = _rangeSize - _bytesRead;
    if (remaining <= 0) {
        // Everything was handed out: the manager has nothing more to share with this device.
        unregisterFromManager();
        return -1;
    }
    maxlen = std::min(maxlen, remaining);
    if (maxlen <= 0 || _choked) {
        return 0;
    }
    if (_bandwidthLimited) {
        maxlen = std::min(maxlen, _bandwidthQuota);
        if (maxlen <= 0) {
            return 0;
        }
        _bandwidthQuota -= maxlen;
    }
    if (!_file) {
        return -1;
    }
    const qint64 count = _file->read(_startOffset + _bytesRead, data, maxlen);
    if (count < 0) {
        setErrorString(_file->errorString());
        return -1;
    }
    if (count == 0) {
        // The end of the file before the end of the range: the file shrank while it was sent. Waiting would
        // not bring the missing bytes; the request is to end now.
        setErrorString(tr("The file ended after %1 of %2 bytes").arg(_bytesRead).arg(_rangeSize));
        if (!_fileEndedEarly) {
            _fileEndedEarly = true;
            QMetaObject::invokeMethod(this, &UploadDevice::fileEndedEarlyWhileRead, Qt::QueuedConnection);
        }
        return -1;
    }
    _bytesRead += count;
    readAhead();
    return count;
}

qint64 UploadDevice::writeData(const char *, qint64)
{
    qCCritical(lcUploadDevice) << "write to read only device";
    return 0;
}

void UploadDevice::slotJobUploadProgress(qint64 sent, qint64 t)
{
    if (sent == 0 || t == 0) {
        return;
    }
    _readWithProgress = sent;
}

void UploadDevice::queueReadyRead()
{
    // Queued, so that the bandwidth manager's call returns before the network layer reads again.
    QMetaObject::invokeMethod(this, &QIODevice::readyRead, Qt::QueuedConnection);
}

void UploadDevice::giveBandwidthQuota(qint64 bandwidthQuota)
{
    if (atEnd()) {
        return;
    }
    _bandwidthQuota = bandwidthQuota;
    queueReadyRead();
}

void UploadDevice::setBandwidthLimited(bool limited)
{
    if (limited == _bandwidthLimited) {
        return;
    }
    _bandwidthLimited = limited;
    queueReadyRead();
}

void UploadDevice::setChoked(bool choked)
{
    _choked = choked;
    if (!_choked) {
        queueReadyRead();
    }
}

}
