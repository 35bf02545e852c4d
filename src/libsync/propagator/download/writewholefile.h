#pragma once

#include "veltarosynclib.h"

#include "platform/files.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QFile;

namespace HVX {

// Writes all of the data at the file's position. A write that takes only a part of it is continued, so that
// the reason it stopped (a full disk) is known. Empty on success, else a text for the user that names the file.
// The name is the file's for the text (a file opened from a handle has none of its own).
HVX_SYNC_EXPORT QString writeWholeData(QFile &file, const char *data, qint64 size, const QString &name);
inline QString writeWholeData(QFile &file, const QByteArray &data, const QString &name)
{
    return writeWholeData(file, data.constData(), data.size(), name);
}

enum class TemporaryFileOpen {
    // A new file: nothing may hold the name yet.
    New,
    // The download's own file, to append to (made again when it is gone).
    Append,
    // The download's own file, emptied (made again when it is gone).
    StartOver,
};
// Opens a download's temporary file for writing, in its folder as reached from the sync root and never through a
// link.
HVX_SYNC_EXPORT PlatformLayer::Files::OpenResult openTemporaryFile(const QString &path, TemporaryFileOpen how);

}
