/*
 * Builds the headers of the creation, chunk and offset requests of a TUS upload and turns the
 * offset the server answers into either a position to go on from or an error text. Nothing is kept
 * between calls: the caller carries the offset from one answer into the next request.
 */
#include "propagator/upload/tusrequests.h"

#include "common/checksums/checksumheader.h"

namespace {
const QByteArray tusVersion = QByteArrayLiteral("1.0.0");

QByteArray pair(const char *key, const QByteArray &value)
{
    return QByteArray(key) + ' ' + value.toBase64();
}
}

namespace HVX {

// The list separates its entries with commas and key from value with a blank, so the values are
// encoded: a file name may hold both. A modtime of 10 gives "mtime MTA=".
QByteArray TusRequests::uploadMetadata(const QString &remotePath, const QByteArray &transmissionChecksumHeader, qint64 modtime)
{
    const auto checksum = ChecksumHeader::parseChecksumHeader(transmissionChecksumHeader);
    const QByteArray checksumValue = Utility::enumToString(checksum.type()).toUtf8() + ' ' + checksum.checksum();
    return pair("filename", remotePath.toUtf8()) + ',' + pair("checksum", checksumValue) + ','
        + pair("mtime", QByteArray::number(modtime));
}

QNetworkRequest TusRequests::chunkRequest(const QMap<QByteArray, QByteArray> &commonHeaders, quint64 offset, quint64 chunkSize)
{
    QNetworkRequest request;
    for (auto it = commonHeaders.cbegin(); it != commonHeaders.cend(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    // Set after the common headers, because setting a header again replaces it: a common header of
    // the same name cannot displace the chunk's own length or offset.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/offset+octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, chunkSize);
    request.setRawHeader(QByteArrayLiteral("Upload-Offset"), QByteArray::number(offset));
    request.setRawHeader(QByteArrayLiteral("Tus-Resumable"), tusVersion);
    return request;
}

QNetworkRequest TusRequests::creationRequest(const QMap<QByteArray, QByteArray> &commonHeaders, quint64 chunkSize,
    quint64 fileSize, const QByteArray &uploadMetadata)
{
    // The body is the chunk at offset 0, while Upload-Length names the whole file: 4 bytes of a
    // 10-byte file give Content-Length 4 and Upload-Length 10.
    QNetworkRequest request = chunkRequest(commonHeaders, 0, chunkSize);
    request.setRawHeader(QByteArrayLiteral("Upload-Metadata"), uploadMetadata);
    request.setRawHeader(QByteArrayLiteral("Upload-Length"), QByteArray::number(fileSize));
    return request;
}

QNetworkRequest TusRequests::offsetRequest()
{
    QNetworkRequest request;
    request.setRawHeader(QByteArrayLiteral("Tus-Resumable"), tusVersion);
    return request;
}

Result<quint64, QString> TusRequests::confirmedOffset(const QByteArray &uploadOffsetHeader, quint64 from, quint64 sent,
    quint64 fileSize, bool isOffsetQuery)
{
    bool ok = false;
    const qulonglong offset = uploadOffsetHeader.trimmed().toULongLong(&ok);
    if (!ok) {
        return tr("The server did not report a valid upload offset (\"%1\")").arg(QString::fromUtf8(uploadOffsetHeader));
    }
    if (offset > fileSize) {
        return tr("The server reported an upload offset of %1 bytes for a file of %2 bytes").arg(offset).arg(fileSize);
    }
    // With from 100, sent 50 and a file of 200, offsets 101 to 150 pass, so a partly accepted
    // chunk is fine; 100 and 160 are errors. A query sent nothing and accepts anything up to 200.
    if (!isOffsetQuery) {
        if (sent > 0 && offset <= from) {
            return tr("The server did not accept any of the uploaded bytes (offset %1)").arg(offset);
        }
        if (offset > from + sent) {
            return tr("The server reported an upload offset of %1 bytes after %2 bytes were sent").arg(offset).arg(from + sent);
        }
    }
    return quint64{offset};
}

}
