#pragma once

#include "common/checksums/checksumheader.h"
#include "veltarosynclib.h"

#include <QtCore/QIODevice>
#include <QtCore/QObject>

#include <memory>

namespace HVX {

class ComputeChecksum;

// Checks a file or device against an expected checksum header; answers with validated() or validationFailed().
class HVX_SYNC_EXPORT ValidateChecksumHeader : public QObject
{
    Q_OBJECT

public:
    explicit ValidateChecksumHeader(QObject *parent = nullptr);

    // An empty header passes and an unusable one fails, both before start() returns.
    void start(const QString &filePath, const QByteArray &checksumHeader);
    void start(std::unique_ptr<QIODevice> device, const QByteArray &checksumHeader);
    // Compares with a checksum of the file that is already known, such as one computed while the file was
    // written, and answers before start() returns; reads the file only when the header asks for another algorithm.
    void start(const QString &filePath, const QByteArray &checksumHeader, CheckSums::Algorithm knownType, const QByteArray &knownChecksum);

Q_SIGNALS:
    void validated(CheckSums::Algorithm checksumType, const QByteArray &checksum);
    void validationFailed(const QString &errMsg);

private Q_SLOTS:
    void slotChecksumCalculated(CheckSums::Algorithm checksumType, const QByteArray &checksum);

private:
    // A calculator for the expected header, or nullptr when the answer has already been given.
    ComputeChecksum *prepareStart(const QByteArray &checksumHeader);

    ChecksumHeader _expectedChecksum;
};

}
