#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>

namespace HVX {

// A conflict copy and the identity of the file version it was made from.
class HVX_SYNC_EXPORT ConflictRecord
{
public:
    QByteArray path;
    QByteArray baseFileId;
    qint64 baseModtime = -1;
    QByteArray baseEtag;
    QByteArray basePath;

    bool isValid() const { return !path.isEmpty(); }
};

}
