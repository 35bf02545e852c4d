#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QFile;

namespace HVX {

// Writes all of the data at the file's position. A write that takes only a part of it is continued, so that
// the reason it stopped (a full disk) is known. Empty on success, else a text for the user that names the file.
HVX_SYNC_EXPORT QString writeWholeData(QFile &file, const char *data, qint64 size);
inline QString writeWholeData(QFile &file, const QByteArray &data)
{
    return writeWholeData(file, data.constData(), data.size());
}

}
