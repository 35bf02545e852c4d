/*
 * Computes checksums of files and devices, at once through the static functions or on a pool
 * thread through start(). Each start() overload packs its input and the current type into a task
 * for startTask(), whose watcher calls slotCalculationDone(), which emits done(). A failure
 * travels up as an empty byte array and becomes PARSE_ERROR only in that last step. Set the type
 * before start() and leave it alone until done(), since it is read again when the result arrives.
 */
#include "common/checksums/computechecksum.h"

#include "common/asserts/asserts.h"
#include "common/checksums/checksumcalculator.h"
#include "filesystem/listedfile.h"
#include "platform/files.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <optional>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcChecksums, "sync.checksums")

    constexpr qint64 readBlockSize = 512000;

    // Reads the device to its end in blocks of one buffer; empty when a read fails.
    QByteArray checksumOfDevice(QIODevice *device, CheckSums::Algorithm algorithm)
    {
        ChecksumCalculator calculator(algorithm);
        if (!device->isReadable() || !calculator.isValid()) {
            return {};
        }
        // The buffer can stay uninitialised because only the bytes that read() reports are passed
        // on.
        QByteArray buffer(readBlockSize, Qt::Uninitialized);
        while (!device->atEnd()) {
            const qint64 read = device->read(buffer.data(), buffer.size());
            // The checksum of the part read so far would look like a real one, so an error has to
            // give an empty result.
            if (read < 0) {
                return {};
            }
            if (read == 0) {
                // Nothing more arrives although the device claims more: stop rather than spin.
                break;
            }
            calculator.addData(buffer.constData(), read);
        }
        // A device without data gives the checksum of empty content here, not an empty array.
        return calculator.result();
    }

    // The answer of the algorithms that read nothing; none for a real one.
    std::optional<QByteArray> answerWithoutReading(CheckSums::Algorithm algorithm)
    {
        // Two kinds of "nothing" are kept apart: nullopt tells the caller to read the data, while
        // an empty array is a final answer meaning that there is no checksum.
        switch (algorithm) {
        case CheckSums::Algorithm::DUMMY_FOR_TESTS:
            return QByteArrayLiteral("0x1");
        case CheckSums::Algorithm::NONE:
        case CheckSums::Algorithm::PARSE_ERROR:
            return QByteArray();
        default:
            return std::nullopt;
        }
    }

    QByteArray computeWith(QIODevice *device, CheckSums::Algorithm algorithm)
    {
        // NONE and PARSE_ERROR leave here with an empty result and without the warning below,
        // which is meant for real algorithms that failed.
        if (const auto answer = answerWithoutReading(algorithm)) {
            return *answer;
        }
        const QByteArray result = checksumOfDevice(device, algorithm);
        if (result.isEmpty()) {
            qCWarning(lcChecksums) << "Failed to compoute checksum" << Utility::enumToString(algorithm);
        }
        return result;
    }

    // A file by its name, any other device as Qt prints it.
    QString describeDevice(QIODevice *device)
    {
        if (auto file = qobject_cast<QFile *>(device)) {
            return file->fileName();
        }
        QString text;
        // The temporary QDebug is destroyed at the end of this statement, so the text is complete
        // when it is returned.
        QDebug(&text).nospace() << device;
        return text;
    }

    // The task body: opens the device it owns, computes and releases the device on the pool thread.
    QByteArray computeOnDevice(std::shared_ptr<QIODevice> device, CheckSums::Algorithm algorithm)
    {
        QByteArray result;
        if (!device->open(QIODevice::ReadOnly)) {
            if (auto file = qobject_cast<QFile *>(device.get())) {
                qCWarning(lcChecksums) << "Could not open file" << file->fileName() << "for reading to compute a checksum"
                                       << file->errorString();
            } else {
                qCWarning(lcChecksums) << "Could not open device" << device.get() << "for reading to compute a checksum"
                                       << device->errorString();
            }
        } else {
            // A QFile has a handle only once it is open, so this has to come after open() and
            // before the first read.
            if (auto file = qobject_cast<QFile *>(device.get())) {
                PlatformLayer::Files::adviseSequentialRead(file->handle());
            }
            result = ComputeChecksum::computeNow(device.get(), algorithm);
            device->close();
        }
        // Gives up this function's reference before the result is returned; if it is the last one,
        // the device is deleted here on the pool thread.
        device.reset();
        return result;
    }
}

ComputeChecksum::ComputeChecksum(QObject *parent)
    : QObject(parent)
{
}

// Does not wait for a running task. The task goes on unobserved, which works because it holds its
// own input and never refers to this object.
ComputeChecksum::~ComputeChecksum() = default;

void ComputeChecksum::setChecksumType(CheckSums::Algorithm type)
{
    _checksumType = type;
}

CheckSums::Algorithm ComputeChecksum::checksumType() const
{
    return _checksumType;
}

void ComputeChecksum::start(const QString &filePath)
{
    qCInfo(lcChecksums) << "Computing" << _checksumType << "checksum of" << filePath << "in a thread";
    // The type is copied on the calling thread; reading the member inside the task would race with
    // setChecksumType().
    startTask(QtConcurrent::run([filePath, type = _checksumType] { return computeNowOnFile(filePath, type); }));
}

void ComputeChecksum::start(std::unique_ptr<QIODevice> device)
{
    HV_ENFORCE(device);
    // A parent could delete the device while the task is still reading from it. This is only
    // logged, whereas a null device ends the process.
    HV_ASSERT(!device->parent());
    qCInfo(lcChecksums) << "Computing" << _checksumType << "checksum of device" << device.get() << "in a thread";
    // release() leaves the unique_ptr empty, so the log line that prints the device has to come
    // before this.
    std::shared_ptr<QIODevice> owner(device.release());
    startTask(QtConcurrent::run(computeOnDevice, std::move(owner), _checksumType));
}

void ComputeChecksum::start(std::shared_ptr<const ListedFile> file)
{
    HV_ENFORCE(file);
    qCInfo(lcChecksums) << "Computing" << _checksumType << "checksum of" << file->path() << "in a thread";
    // The lambda keeps the file, and with it the handle, alive until the task is done. The
    // parameter is empty after the move, so the path must be logged first.
    startTask(QtConcurrent::run([file = std::move(file), type = _checksumType] { return computeNow(*file, type); }));
}

void ComputeChecksum::startTask(const QFuture<QByteArray> &task)
{
    // Connected before setFuture() so that a task that finishes quickly is not missed. Without the
    // unique connection, a second start() would connect the slot again and done() would be emitted
    // twice for one result.
    connect(&_watcher, &QFutureWatcher<QByteArray>::finished, this, &ComputeChecksum::slotCalculationDone,
        Qt::UniqueConnection);
    // The watcher follows one future at a time: if an earlier task is still running, it runs to
    // its end but its result is no longer reported.
    _watcher.setFuture(task);
}

// Expects the device to be open already, which computeOnDevice() takes care of for pool tasks, and
// leaves its position moved by what was read.
QByteArray ComputeChecksum::computeNow(QIODevice *device, CheckSums::Algorithm algorithm)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray result = computeWith(device, algorithm);
    qCDebug(lcChecksums) << "Finished" << algorithm << "computation for" << describeDevice(device)
                         << timer.nsecsElapsed() / 1000000.0 << "ms";
    return result;
}

QByteArray ComputeChecksum::computeNow(const ListedFile &file, CheckSums::Algorithm algorithm, const std::atomic<bool> *cancelled, qint64 length)
{
    if (const auto answer = answerWithoutReading(algorithm)) {
        return *answer;
    }
    QElapsedTimer timer;
    timer.start();
    ChecksumCalculator calculator(algorithm);
    if (!calculator.isValid()) {
        return {};
    }
    PlatformLayer::Files::adviseSequentialRead(file.handle());
    QByteArray buffer(readBlockSize, Qt::Uninitialized);
    qint64 offset = 0;
    // A negative length reads until the file ends. A length of 0 skips the loop and gives the
    // checksum of empty content.
    while (length < 0 || offset < length) {
        // Tested once per block, so a raised flag takes effect after the read in progress at the
        // latest.
        if (cancelled && cancelled->load()) {
            return {};
        }
        // The last block is cut so that no byte beyond the length counts: for 1200000 bytes and
        // full reads the sizes are 512000, 512000 and 176000.
        const qint64 wanted = length < 0 ? buffer.size() : std::min<qint64>(buffer.size(), length - offset);
        const qint64 read = file.read(offset, buffer.data(), wanted);
        if (read < 0) {
            qCWarning(lcChecksums) << "Failed to read" << file.path() << "for a checksum:" << file.errorString();
            return {};
        }
        if (read == 0) {
            // When a length was asked for, an early end is a failure, because the checksum would
            // cover fewer bytes than the caller believes. Without one it is the normal end of the
            // file.
            if (length >= 0) {
                qCInfo(lcChecksums) << file.path() << "ended after" << offset << "of" << length << "bytes while its checksum was computed";
                return {};
            }
            break;
        }
        calculator.addData(buffer.constData(), read);
        // Advancing by the bytes received makes short reads harmless: the next turn asks for the
        // rest.
        offset += read;
    }
    qCDebug(lcChecksums) << "Finished" << algorithm << "computation for" << file.path() << timer.nsecsElapsed() / 1000000.0 << "ms";
    return calculator.result();
}

QByteArray ComputeChecksum::computeNowOnFile(const QString &filePath, CheckSums::Algorithm algorithm)
{
    const auto file = ListedFile::open(filePath, 0);
    if (!file) {
        qCWarning(lcChecksums) << "Could not open file" << filePath << "for reading and computing checksum" << file.error().message;
        return {};
    }
    // Passes neither a flag nor a length, so the whole file is read and the call cannot be
    // interrupted.
    return computeNow(**file, algorithm);
}

void ComputeChecksum::slotCalculationDone()
{
    const auto future = _watcher.future();
    // A future can finish without a result, for example when it was cancelled, and result() must
    // not be called then. This case is reported like a failed computation.
    const QByteArray checksum = future.resultCount() > 0 ? future.result() : QByteArray();
    // Empty can stand for failure because a computed checksum has at least one character, even for
    // an empty file.
    if (checksum.isEmpty()) {
        Q_EMIT done(CheckSums::Algorithm::PARSE_ERROR, QByteArray());
    } else {
        Q_EMIT done(_checksumType, checksum);
    }
}

}
