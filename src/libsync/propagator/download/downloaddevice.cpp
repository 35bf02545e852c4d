/*
 * Buffers sequential writes in memory and passes them to the disk in blocks, computing a checksum
 * over the same bytes. Data goes from writeData into _block; a full block goes through handOver to
 * a Writer, whose two Stage threads hash and write it, while a partial block goes out through
 * writeBuffered when the timer fires or the device closes. The calculator and the file are used by
 * the calling thread until a Writer exists and by its threads from then on, so finish joins them
 * before it reads the checksum or closes the file. The first error sticks in _writeError and stops
 * later writes.
 */
#include "propagator/download/downloaddevice.h"

#include "common/checksums/checksumcalculator.h"
#include "common/filesystembase/filesystembase.h"
#include "common/utility/winutility.h"
#include "platform/files.h"
#include "platform/winerror.h"
#include "propagator/download/writewholefile.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace HVX {

namespace {
    // Blocks waiting for a worker; beyond them the network waits for the disk.
    constexpr size_t maximumQueuedBlocks = 4;
    // How much is written before its write-back to the disk is started.
    constexpr qint64 writebackStep = 8 * DownloadDevice::blockSize;

    // One thread that works through the blocks handed to it, in their order.
    class Stage
    {
    public:
        // The work returns an error text; after one, the remaining blocks are dropped.
        explicit Stage(std::function<QString(const QByteArray &)> work)
            : _work(std::move(work))
            , _thread([this] { run(); })
        {
        }

        ~Stage() { finish(); }

        // Waits while the queue is full; false once the work has failed.
        bool push(const QByteArray &block)
        {
            std::unique_lock lock(_mutex);
            // An error must end the wait as well, or the caller could stay blocked on a queue
            // whose blocks no longer matter.
            _space.wait(lock, [this] { return _queue.size() < maximumQueuedBlocks || !_error.isEmpty(); });
            if (!_error.isEmpty()) {
                return false;
            }
            // QByteArray shares its bytes, so queueing the same block for hashing and for writing
            // makes no second copy.
            _queue.push_back(block);
            _ready.notify_one();
            return true;
        }

        // Works through what is queued and ends the thread; the error, else empty.
        QString finish()
        {
            {
                std::lock_guard lock(_mutex);
                _done = true;
            }
            _ready.notify_one();
            if (_thread.joinable()) {
                _thread.join();
            }
            return error();
        }

        QString error()
        {
            std::lock_guard lock(_mutex);
            return _error;
        }

    private:
        void run()
        {
            for (;;) {
                QByteArray block;
                {
                    std::unique_lock lock(_mutex);
                    // Ending requires an empty queue, so blocks queued before _done was set are
                    // still worked through.
                    _ready.wait(lock, [this] { return !_queue.empty() || _done; });
                    if (_queue.empty()) {
                        return;
                    }
                    block = std::move(_queue.front());
                    _queue.pop_front();
                    // After an error the queue is drained without calling the work, since writing
                    // later blocks would leave a gap in the file.
                    if (!_error.isEmpty()) {
                        _space.notify_one();
                        continue;
                    }
                }
                // Runs without the lock, so the caller can queue more blocks during a slow write.
                const QString error = _work(block);
                std::lock_guard lock(_mutex);
                if (!error.isEmpty()) {
                    _error = error;
                }
                _space.notify_one();
            }
        }

        std::function<QString(const QByteArray &)> _work;
        std::mutex _mutex;
        std::condition_variable _ready;
        std::condition_variable _space;
        std::deque<QByteArray> _queue;
        QString _error;
        bool _done = false;
        // Declared last: the thread starts in the constructor and at once uses the members above,
        // which must exist by then.
        std::thread _thread;
    };
}

// Hashing and writing run on a thread each, so that neither waits for the other.
class DownloadDevice::Writer
{
public:
    // Write-back is counted from the current position, so bytes already in the file, such as those
    // of a resumed download, are not part of the first range.
    Writer(QFile &file, const QString &name, ChecksumCalculator *calculator)
        : _writebackFrom(file.pos())
        , _write([this, &file, name](const QByteArray &block) {
            const QString error = writeWholeData(file, block, name);
            startWriteback(file);
            return error;
        })
    {
        if (calculator) {
            // The calculator is borrowed and used on the hash thread, so it must outlive this
            // object and be left alone by others until finish has returned.
            _hash = std::make_unique<Stage>([calculator](const QByteArray &block) {
                calculator->addData(block.constData(), block.size());
                return QString();
            });
        }
    }

    // The hash work reports no error, so a false result comes from the write stage, the one that
    // error() asks.
    bool push(const QByteArray &block) { return (!_hash || _hash->push(block)) && _write.push(block); }

    // Ends both threads; the error of a failed write, else empty.
    QString finish()
    {
        if (_hash) {
            _hash->finish();
        }
        return _write.finish();
    }

    QString error() { return _write.error(); }

private:
    // Runs on the write thread. With blocks of exactly 1 MiB written from position 0, the first
    // call covers 0 to 8 MiB after the eighth block; a tail shorter than 8 MiB starts no
    // write-back here.
    void startWriteback(QFile &file)
    {
        const qint64 position = file.pos();
        if (position - _writebackFrom >= writebackStep) {
            PlatformLayer::Files::startWriteback(file.handle(), _writebackFrom, position - _writebackFrom);
            _writebackFrom = position;
        }
    }

    qint64 _writebackFrom;
    Stage _write;
    std::unique_ptr<Stage> _hash;
};

DownloadDevice::DownloadDevice(QObject *parent)
    : QIODevice(parent)
{
    // A process that dies during a stalled transfer leaves what arrived in the file, for the resume.
    _writeTimer.setSingleShot(true);
    _writeTimer.setInterval(writeAtLatestAfter);
    connect(&_writeTimer, &QTimer::timeout, this, [this] {
        if (isOpen()) {
            writeBuffered();
        }
    });
}

DownloadDevice::~DownloadDevice()
{
    // A new file that was never created is only moved to _held here, and is then lost with the
    // object.
    close();
}

bool DownloadDevice::open(QIODevice::OpenMode mode)
{
    if (isOpen()) {
        close();
    }
    if (!(mode & QIODevice::WriteOnly) || (mode & QIODevice::ReadOnly)) {
        setErrorString(QStringLiteral("A download device is written only"));
        return false;
    }
    _append = mode & QIODevice::Append;
    _notAsListed = false;
    _writeError.clear();
    _checksum.clear();
    _block.clear();
    _held.reset();
    _size = 0;
    // Must come before the choice of a calculator, because it sets _size to what the file holds.
    // Resuming at 300 bytes gives no calculator and so an empty checksum; appending to an empty
    // file still gets one.
    if (_append && !createFile()) {
        setErrorString(_writeError);
        _writeError.clear();
        return false;
    }
    _calculator.reset();
    if (_size == 0) {
        _calculator = std::make_unique<ChecksumCalculator>(_checksumType);
        if (!_calculator->isValid()) {
            _calculator.reset();
        }
    }
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    QIODevice::seek(_size);
    return true;
}

bool DownloadDevice::createFile()
{
    if (_file.isOpen()) {
        return true;
    }
    if (_beforeCreation) {
        _beforeCreation();
    }
    // A new name each time: a file already there is nobody's to empty.
    const auto opened = openTemporaryFile(_fileName, _append ? TemporaryFileOpen::Append : _madeHere ? TemporaryFileOpen::StartOver : TemporaryFileOpen::New);
    if (opened.handle == PlatformLayer::Files::InvalidHandle) {
        _notAsListed = opened.error == PlatformLayer::WinError::FileInvalid;
        fail(_notAsListed ? FileSystem::notAsListedText(_fileName) : Utility::formatWinError(static_cast<int32_t>(opened.error)));
        return false;
    }
    _file.setFileName(_fileName);
    if (!_file.open(opened.handle, QIODevice::WriteOnly | QIODevice::Unbuffered | (_append ? QIODevice::Append : QIODevice::NotOpen),
            QFileDevice::AutoCloseHandle)) {
        // QFile did not take over the handle when its open failed, so it is closed by hand.
        PlatformLayer::Files::close(opened.handle);
        fail(_file.errorString());
        return false;
    }
    _madeHere = true;
    if (_append) {
        // Only when appending: for a new file _size already counts the bytes buffered before its
        // creation and must not be reset.
        _size = _file.size();
        _file.seek(_size);
    }
    if (_afterCreation) {
        _afterCreation();
    }
    return true;
}

void DownloadDevice::close()
{
    if (!isOpen()) {
        return;
    }
    if (!_file.isOpen() && _writeError.isEmpty()) {
        // Small enough never to have needed the disk: it goes there whole, where it is made durable.
        _writeTimer.stop();
        if (_calculator) {
            _calculator->addData(_block.constData(), _block.size());
        }
        // An empty download is held too: _held then has a value, an empty array, so holdsData is
        // still true.
        _held = std::exchange(_block, {});
        finish();
        return;
    }
    // Whatever arrived is kept, also of an interrupted transfer: a later run resumes from it.
    writeBuffered();
    finish();
}

bool DownloadDevice::writeBuffered()
{
    _writeTimer.stop();
    if (!_writeError.isEmpty() || !createFile()) {
        return false;
    }
    const QByteArray block = std::exchange(_block, {});
    if (block.isEmpty()) {
        return true;
    }
    // Once a Writer exists, partial blocks must queue behind the earlier ones; writing here would
    // break the order and use the file from two threads.
    if (_writer) {
        return handOver(block);
    }
    if (_calculator) {
        _calculator->addData(block.constData(), block.size());
    }
    const QString error = writeWholeData(_file, block, _fileName);
    if (!error.isEmpty()) {
        fail(error);
        return false;
    }
    return true;
}

// On a device that is already closed this only drops the held data; the checksum and the write
// error stay readable.
void DownloadDevice::abandon()
{
    _writeTimer.stop();
    _block.clear();
    _held.reset();
    finish();
}

void DownloadDevice::finish()
{
    if (_writer) {
        // Blocks are written after push has accepted them, so a failure in the last ones first
        // shows here.
        const QString error = _writer->finish();
        if (!error.isEmpty() && _writeError.isEmpty()) {
            fail(error);
        }
        _writer.reset();
    }
    _file.close();
    if (_calculator && _writeError.isEmpty()) {
        _checksum = _calculator->result();
    }
    _calculator.reset();
    _block.clear();
    QIODevice::close();
}

bool DownloadDevice::handOver(const QByteArray &block)
{
    if (!createFile()) {
        return false;
    }
    if (!_writer) {
        _writer = std::make_unique<Writer>(_file, _fileName, _calculator.get());
    }
    if (!_writer->push(block)) {
        fail(_writer->error());
        return false;
    }
    return true;
}

void DownloadDevice::fail(const QString &error)
{
    _writeError = error;
    setErrorString(error);
}

qint64 DownloadDevice::readData(char *, qint64)
{
    return -1;
}

qint64 DownloadDevice::writeData(const char *data, qint64 len)
{
    if (!_writeError.isEmpty()) {
        return -1;
    }
    // Space for a whole block is reserved only once the file has outgrown one, which spares small
    // downloads the 1 MiB.
    if (_block.isEmpty() && _writer) {
        _block.reserve(blockSize);
    }
    _block.append(data, len);
    _size += len;
    // A running timer is not restarted, so the delay counts from the oldest waiting bytes and a
    // steady trickle cannot postpone the write.
    if (!_writeTimer.isActive()) {
        _writeTimer.start();
    }
    // Blocks are not cut to size: 1,048,000 buffered bytes plus 16,384 new ones go on as one block
    // of 1,064,384.
    if (_block.size() >= blockSize && !handOver(std::exchange(_block, {}))) {
        return -1;
    }
    return len;
}

}
