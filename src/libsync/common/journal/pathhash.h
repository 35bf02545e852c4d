#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace HVX {

// Bob Jenkins' 64-bit hash (lookup8) over the bytes, with the given level as seed. The journal keys
// its records by it, so its values are part of the file format.
HVX_SYNC_EXPORT quint64 jenkinsHash64(const uchar *bytes, size_t length, quint64 level);

// The journal key of a path: the hash of its UTF-8 bytes with level 0, as a signed number with the same bits.
HVX_SYNC_EXPORT qint64 pathHash(const QByteArray &utf8Path);
HVX_SYNC_EXPORT qint64 pathHash(const QString &path);

// The hash of the bytes before the last "/" (of none when there is no "/"): a child's parent hash equals
// its parent directory's path hash.
HVX_SYNC_EXPORT quint64 parentHash(const char *utf8Path, qsizetype length);

}
