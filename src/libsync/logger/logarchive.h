#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

// The older logs of a log folder: gzip compression of a rotated log and pruning beyond the number retained.
namespace HVX::LogArchive {

// Compresses the source into the gzip file target; false when the source cannot be read, the target cannot be
// created or a write comes up short.
HVX_SYNC_EXPORT bool compressFile(const QString &source, const QString &target);

// The task started by a rotation: compresses the previous log (when there is one) and keeps, besides the current
// log, the newest (maxLogFiles - 1) rotated logs of the application in the folder, compressed or not.
HVX_SYNC_EXPORT void compressAndPrune(const QString &previousLog, const QString &directory, int maxLogFiles, const QString &appName);

}
