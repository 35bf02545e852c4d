#include "common/checksums/computechecksum.h"

#include "common/asserts/asserts.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

#include <zlib.h>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcChecksums, "sync.checksums")

    constexpr qint64 adlerBufferSize = 512000;

    QByteArray adler32Checksum(QIODevice *device)
    {
        if (!device->isReadable()) {
            return {};
        }
        // Empty content has the well-defined Adler-32 value 1, so an empty file gets a usable checksum.
        uLong value = adler32(0L, Z_NULL, 0);
        QByteArray buffer(adlerBufferSize, Qt::Uninitialized);
        while (!device->atEnd()) {
            const qint64 read = device->read(buffer.data(), buffer.size());
            if (read < 0) {
                return {};
            }
            if (read == 0) {
                // Nothing more arrives although the device claims more: stop rather than spin.
                break;
            }
            value = adler32(value, reinterpret_cast<const Bytef *>(buffer.constData()), static_cast<uInt>(read));
        }
        return QByteArray::number(static_cast<quint32>(value), 16);
    }

    QByteArray hashChecksum(QIODevice *device, CheckSums::Algorithm algorithm)
    {
        QCryptographicHash hash(static_cast<QCryptographicHash::Algorithm>(algorithm));
        if (!hash.addData(device)) {
            return {};
        }
        return hash.result().toHex();
    }

    QByteArray computeWith(QIODevice *device, CheckSums::Algorithm algorithm)
    {
        QByteArray result;
        switch (algorithm) {
        case CheckSums::Algorithm::MD5:
        case CheckSums::Algorithm::SHA1:
        case CheckSums::Algorithm::SHA256:
        case CheckSums::Algorithm::SHA3_256:
            result = hashChecksum(device, algorithm);
            break;
        case CheckSums::Algorithm::ADLER32:
            result = adler32Checksum(device);
            break;
        case CheckSums::Algorithm::DUMMY_FOR_TESTS:
            return QByteArrayLiteral("0x1");
        case CheckSums::Algorithm::NONE:
        case CheckSums::Algorithm::PARSE_ERROR:
            return {};
        }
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
            result = ComputeChecksum::computeNow(device.get(), algorithm);
            device->close();
        }
        device.reset();
        return result;
    }
}

ComputeChecksum::ComputeChecksum(QObject *parent)
    : QObject(parent)
{
}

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
    startTask(std::make_unique<QFile>(filePath));
}

void ComputeChecksum::start(std::unique_ptr<QIODevice> device)
{
    HV_ENFORCE(device);
    qCInfo(lcChecksums) << "Computing" << _checksumType << "checksum of device" << device.get() << "in a thread";
    startTask(std::move(device));
}

void ComputeChecksum::startTask(std::unique_ptr<QIODevice> device)
{
    HV_ASSERT(!device->parent());
    connect(&_watcher, &QFutureWatcher<QByteArray>::finished, this, &ComputeChecksum::slotCalculationDone,
        Qt::UniqueConnection);
    std::shared_ptr<QIODevice> owner(device.release());
    _watcher.setFuture(QtConcurrent::run(computeOnDevice, std::move(owner), _checksumType));
}

QByteArray ComputeChecksum::computeNow(QIODevice *device, CheckSums::Algorithm algorithm)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray result = computeWith(device, algorithm);
    qCDebug(lcChecksums) << "Finished" << algorithm << "computation for" << describeDevice(device)
                         << timer.nsecsElapsed() / 1000000.0 << "ms";
    return result;
}

QByteArray ComputeChecksum::computeNowOnFile(const QString &filePath, CheckSums::Algorithm algorithm)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcChecksums) << "Could not open file" << filePath << "for reading and computing checksum"
                               << file.errorString();
        return {};
    }
    return computeNow(&file, algorithm);
}

void ComputeChecksum::slotCalculationDone()
{
    const auto future = _watcher.future();
    const QByteArray checksum = future.resultCount() > 0 ? future.result() : QByteArray();
    if (checksum.isEmpty()) {
        Q_EMIT done(CheckSums::Algorithm::PARSE_ERROR, QByteArray());
    } else {
        Q_EMIT done(_checksumType, checksum);
    }
}

}
