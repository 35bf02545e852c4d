#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <zlib.h>

// The uncompressed content of a gzip file; empty when it cannot be read.
inline QByteArray gunzip(const QString &path)
{
    QByteArray result;
    gzFile in = gzopen(path.toUtf8().constData(), "rb");
    if (!in) {
        return result;
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    int n = 0;
    while ((n = gzread(in, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
        result.append(chunk.constData(), n);
    }
    gzclose(in);
    return result;
}
