#pragma once

#include "veltarosynclib.h"

#include "platform/files.h"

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

// Opens a download's temporary file for writing, in its folder as reached from the sync root and never through a
// link: a new file, which nothing may hold the name of yet, or to append to (made again when it is gone).
HVX_SYNC_EXPORT PlatformLayer::Files::OpenResult openTemporaryFile(const QString &path, bool append);

}
