#pragma once

#include "common/utility/utility.h"
#include "veltarosynclib.h"

#include <QtCore/QString>

namespace HVX {

// The hidden temporary file of a download, beside its target: a dot, the name, ".~" and a random hex number.
// Its name fits within nameLimit bytes, the longest name of the target's file system.
HVX_SYNC_EXPORT QString createDownloadTmpFileName(const QString &previous, qsizetype nameLimit = Utility::usualNameLimit);
// Whether a file name (without folder) has the shape of such a temporary file.
HVX_SYNC_EXPORT bool isDownloadTmpFileName(const QString &name);

}
