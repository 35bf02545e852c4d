#include "propagator/upload/uploaddevice.h"

#include "filesystem/listedfile.h"
#include "platform/files.h"
#include "propagator/bandwidth/bandwidthmanager.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>

#include <algorithm>

Q_LOGGING_CATEGORY(lcUploadDevice, "sync.uploaddevice", QtInfoMsg)

namespace {
// What one read of the pool takes, and how far the reads run ahead of the network: the disk reads the next
// part of the range while the network sends this one.
constexpr qint64 blockSize = 1024 * 1024;
constexpr qint64 readAheadWindow = 4 * blockSize;
}

namespace HVX {

UploadDevice::UploadDevice(
    std::shared_ptr<const ListedFile> file, qint64 start, qint64 size, std::shared_ptr<UploadHash> hash, BandwidthManager *bandwidthManager)
    : _file(std::move(file))
    , _hash(std::move(hash))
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
    const auto now = _file && _hash ? _file->now() : std::nullopt;
    if (!now || _startOffset < 0) {
        setErrorString(tr("The file to upload cannot be read"));
        return false;
    }
    // Of the file as it is now: it may have been written since it was opened.
    const qint64 fileSize = now->size;
    _fileEndedEarly = fileSize - _startOffset < _rangeSize;
    _rangeSize = std::max<qint64>(0, std::min(fileSize - _startOffset, _rangeSize));
    _bytesRead = 0;
    restartReading();
    readMore();
    return QIODevice::open(mode);
}

void UploadDevice::restartReading()
{
    ++_generation;
    _blocks.clear();
    _blockOffset = 0;
    _readTo = _bytesRead;
    _reading = false;
    _fileEnded = false;
    _readError.clear();
    // The bytes are read again, and judged again: a verdict on an earlier read is not for them. An empty
    // upload has its verdict without any read.
    _verdict = _hash && _hash->total() == 0 ? _hash->verdict() : UploadHash::Verdict::Pending;
    _sentAsHashed = _rangeSize == 0 && _verdict == UploadHash::Verdict::Matches;
}

qint64 UploadDevice::buffered() const
{
    return _readTo - _bytesRead;
}

void UploadDevice::readMore()
{
    if (_reading || !_file || _fileEnded || !_readError.isEmpty() || _readTo >= _rangeSize || buffered() >= readAheadWindow) {
        return;
    }
    _reading = true;
    const auto file = _file;
    const auto hash = _hash;
    const qint64 at = _startOffset + _readTo;
    const qint64 length = std::min(blockSize, _rangeSize - _readTo);
    const bool first = _readTo == 0;
    const auto *cancelled = _poolTasks.cancelledFlag();
    _poolTasks.run(
        this,
        [file, hash, at, length, first, cancelled] {
            Block block;
            if (first) {
                PlatformLayer::Files::adviseSequentialRead(file->handle());
            }
            block.data.resize(length);
            qint64 got = 0;
            while (got < length) {
                const qint64 count = file->read(at + got, block.data.data() + got, length - got);
                if (count < 0) {
                    block.failed = true;
                    block.error = file->errorString();
                    return block;
                }
                if (count == 0) {
                    block.ended = true;
                    break;
                }
                got += count;
            }
            block.data.truncate(got);
            if (!hash->take(at, block.data.constData(), got, cancelled)) {
                block.failed = true;
                block.error = tr("The file to upload cannot be read");
                return block;
            }
            block.verdict = hash->verdict();
            return block;
        },
        [this, generation = _generation](const Block &block) { takeBlock(generation, block); });
}

void UploadDevice::takeBlock(quint64 generation, const Block &block)
{
    if (generation != _generation) {
        return;
    }
    _reading = false;
    if (block.failed) {
        _readError = block.error;
    } else {
        if (!block.data.isEmpty()) {
            _blocks.push_back(block.data);
            _readTo += block.data.size();
        }
        _fileEnded = block.ended;
        if (_verdict == UploadHash::Verdict::Pending) {
            _verdict = block.verdict;
            if (_verdict == UploadHash::Verdict::Differs) {
                qCInfo(lcUploadDevice) << _file->path() << "does not match its checksum as it is read: it was written meanwhile";
                QMetaObject::invokeMethod(this, &UploadDevice::contentChangedWhileRead, Qt::QueuedConnection);
            }
        }
    }
    readMore();
    queueReadyRead();
}

void UploadDevice::close()
{
    // No read of the pool comes back; the handle stays open while another body or the upload itself holds it.
    _poolTasks.cancel();
    ++_generation;
    _blocks.clear();
    _file.reset();
    QIODevice::close();
}

bool UploadDevice::seek(qint64 pos)
{
    if (!QIODevice::seek(pos) || pos < 0 || pos > _rangeSize) {
        return false;
    }
    if (pos != _bytesRead) {
        // Read again only when the network layer asks for the bytes: a rewind after the last byte went out
        // may be followed by nothing.
        _bytesRead = pos;
        restartReading();
    }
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

qint64 UploadDevice::releasable() const
{
    const qint64 end = _startOffset + _rangeSize == _hash->total() && _verdict != UploadHash::Verdict::Matches ? _rangeSize - 1 : _rangeSize;
    return std::min(end, _readTo) - _bytesRead;
}

qint64 UploadDevice::endOfFile(const QString &why)
{
    setErrorString(why);
    if (!_fileEndedEarly) {
        _fileEndedEarly = true;
        QMetaObject::invokeMethod(this, &UploadDevice::fileEndedEarlyWhileRead, Qt::QueuedConnection);
    }
    return -1;
}

qint64 UploadDevice::readData(char *data, qint64 maxlen)
{
    const qint64 remaining = _rangeSize - _bytesRead;
    if (remaining <= 0) {
        // Everything was handed out: the manager has nothing more to share with this device.
        unregisterFromManager();
        return -1;
    }
    if (!_file) {
        return -1;
    }
    if (contentDiffers()) {
        setErrorString(tr("The file was written while it was uploaded"));
        return -1;
    }
    if (!_readError.isEmpty()) {
        setErrorString(_readError);
        return -1;
    }
    maxlen = std::min(maxlen, releasable());
    if (maxlen <= 0) {
        readMore();
        if (_fileEnded) {
            // The end of the file before the end of the range: the file shrank while it was sent. Waiting
            // would not bring the missing bytes; the request is to end now.
            return endOfFile(tr("The file ended after %1 of %2 bytes").arg(_readTo).arg(_rangeSize));
        }
        // The pool brings more, or the verdict on the last byte.
        return 0;
    }
    if (_choked) {
        return 0;
    }
    if (_bandwidthLimited) {
        maxlen = std::min(maxlen, _bandwidthQuota);
        if (maxlen <= 0) {
            return 0;
        }
        _bandwidthQuota -= maxlen;
    }
    qint64 count = 0;
    while (count < maxlen && !_blocks.empty()) {
        const QByteArray &block = _blocks.front();
        const qint64 part = std::min<qint64>(maxlen - count, block.size() - _blockOffset);
        std::copy_n(block.constData() + _blockOffset, part, data + count);
        count += part;
        _blockOffset += part;
        if (_blockOffset == block.size()) {
            _blocks.pop_front();
            _blockOffset = 0;
        }
    }
    _bytesRead += count;
    // Of what went out last: the whole range, its last byte after the bytes matched.
    _sentAsHashed = _bytesRead == _rangeSize && _verdict == UploadHash::Verdict::Matches;
    readMore();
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
