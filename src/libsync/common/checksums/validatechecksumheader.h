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
