/*
 * Checks content against an expected checksum header. prepareStart() parses the header into
 * _expectedChecksum and either emits the outcome itself or returns a ComputeChecksum, whose done()
 * leads to slotChecksumCalculated() for the comparison. One start() overload skips the reading
 * when a checksum of the right type is already known. Connect to the signals before calling
 * start(), since they can be emitted during the call. _expectedChecksum is shared by all runs of
 * an object, so run one validation at a time.
 */
#include "common/checksums/validatechecksumheader.h"

#include "common/checksums/computechecksum.h"

#include <QtCore/QLoggingCategory>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcValidateChecksum, "sync.checksums")
}

ValidateChecksumHeader::ValidateChecksumHeader(QObject *parent)
    : QObject(parent)
{
}

void ValidateChecksumHeader::start(const QString &filePath, const QByteArray &checksumHeader)
{
    // Null means that prepareStart() has already emitted a signal, so nothing may be reported
    // here.
    if (auto calculator = prepareStart(checksumHeader)) {
        calculator->start(filePath);
    }
}

void ValidateChecksumHeader::start(std::unique_ptr<QIODevice> device, const QByteArray &checksumHeader)
{
    // On null the device is not handed on and is deleted together with the parameter.
    if (auto calculator = prepareStart(checksumHeader)) {
        calculator->start(std::move(device));
    }
}

void ValidateChecksumHeader::start(
    const QString &filePath, const QByteArray &checksumHeader, CheckSums::Algorithm knownType, const QByteArray &knownChecksum)
{
    const auto expected = ChecksumHeader::parseChecksumHeader(checksumHeader);
    // Checksums of different types cannot be compared: with a SHA256 header and a known SHA1
    // checksum, the file is read after all.
    if (expected.isValid() && expected.type() == knownType && !knownChecksum.isEmpty()) {
        // Must be set before the direct call, because the slot compares against this member.
        _expectedChecksum = expected;
        slotChecksumCalculated(knownType, knownChecksum);
        return;
    }
    start(filePath, checksumHeader);
}

ComputeChecksum *ValidateChecksumHeader::prepareStart(const QByteArray &checksumHeader)
{
    // A missing header counts as validated; PARSE_ERROR and the empty checksum tell the receiver
    // that nothing was compared.
    if (checksumHeader.isEmpty()) {
        // Nothing to check against.
        Q_EMIT validated(CheckSums::Algorithm::PARSE_ERROR, QByteArray());
        return nullptr;
    }
    _expectedChecksum = ChecksumHeader::parseChecksumHeader(checksumHeader);
    if (!_expectedChecksum.isValid()) {
        qCWarning(lcValidateChecksum) << "Checksum header malformed:" << checksumHeader;
        Q_EMIT validationFailed(_expectedChecksum.error());
        return nullptr;
    }
    // The parent keeps the calculator alive after this call and deletes it along with this object.
    auto calculator = new ComputeChecksum(this);
    calculator->setChecksumType(_expectedChecksum.type());
    connect(calculator, &ComputeChecksum::done, this, &ValidateChecksumHeader::slotChecksumCalculated);
    return calculator;
}

void ValidateChecksumHeader::slotChecksumCalculated(CheckSums::Algorithm checksumType, const QByteArray &checksum)
{
    if (_expectedChecksum.type() == CheckSums::Algorithm::PARSE_ERROR) {
        Q_EMIT validationFailed(_expectedChecksum.error());
        return;
    }
    // The comparison is byte for byte, so letter case and leading zeros count. A failed
    // computation arrives with an empty checksum and ends here as a mismatch, since a valid header
    // has a non-empty one.
    if (checksum != _expectedChecksum.checksum()) {
        Q_EMIT validationFailed(tr("The downloaded file does not match the checksum, it will be resumed. '%1' != '%2'")
                                    .arg(QString::fromUtf8(_expectedChecksum.checksum()), QString::fromUtf8(checksum)));
        return;
    }
    Q_EMIT validated(checksumType, checksum);
}

}
