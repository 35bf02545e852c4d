#pragma once

#include "veltarosynclib.h"

#include "common/result/result.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMap>
#include <QtNetwork/QNetworkRequest>

namespace HVX {

// The requests of a TUS 1.0.0 upload and the checks of the server's answers.
class HVX_SYNC_EXPORT TusRequests
{
    Q_DECLARE_TR_FUNCTIONS(TusRequests)
public:
    // "filename", "checksum" (algorithm name, blank, checksum) and "mtime", each with a Base64 value.
    static QByteArray uploadMetadata(const QString &remotePath, const QByteArray &transmissionChecksumHeader, qint64 modtime);

    // A PATCH of chunkSize bytes at offset; the common upload headers with the TUS ones on top.
    static QNetworkRequest chunkRequest(const QMap<QByteArray, QByteArray> &commonHeaders, quint64 offset, quint64 chunkSize);
    // The creation POST that carries the first chunk.
    static QNetworkRequest creationRequest(const QMap<QByteArray, QByteArray> &commonHeaders, quint64 chunkSize,
        quint64 fileSize, const QByteArray &uploadMetadata);
    // The HEAD that asks how much the server holds.
    static QNetworkRequest offsetRequest();

    // What the server confirmed after a request that began at `from` and sent `sent` bytes (0 for a HEAD).
    // A missing or malformed offset, one that did not move although bytes were sent, one past what was sent
    // or past the file are errors: following them would loop or wrap around.
    static Result<quint64, QString> confirmedOffset(const QByteArray &uploadOffsetHeader, quint64 from, quint64 sent,
        quint64 fileSize, bool isOffsetQuery);
};

}
